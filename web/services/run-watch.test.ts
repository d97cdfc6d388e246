// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { memoryStore } from '../host/test-stores';
import { fetchRun, readRunAnswer, readWatchedRun, type BoardClient } from './daily-board';
import { ACTIONS, watchQuery, type ServiceActions } from './dispatch';
import { addRunActions, shareRunHtml, watchLinkUrl } from './run-share';

const answer = {
  day: '2026-12-16',
  look: 'bubble',
  rank: 2,
  name: 'Ada',
  score: 4321,
  won: true,
  stars: 3,
  shots: [{ dx: 0.6, dy: -0.8 }, { dx: -0.6, dy: -0.8, swaps: 2, boost: 'bomb' }],
};

describe('the run answer, read field by field', () => {
  it('reads a full answer, with the code only when it has the code shape', () => {
    expect(readWatchedRun({ ...answer, code: 'k3m9x0p2q7', player: 'zk_secret' })).toEqual({
      ...answer,
      code: 'k3m9x0p2q7',
      shots: [
        { dx: 0.6, dy: -0.8, swaps: 0, boost: '' },
        { dx: -0.6, dy: -0.8, swaps: 2, boost: 'bomb' },
      ],
    });
    expect(readWatchedRun({ ...answer, code: 'K3M9X0P2Q7' })?.code).toBeUndefined();
    expect(readRunAnswer({ score: 1, won: false, stars: 0, rank: 1, of: 1, code: 'k3m9x0p2q7' })?.code).toBe('k3m9x0p2q7');
  });

  it.each([
    ['no shots', { shots: [] }],
    ['shots not a list', { shots: {} }],
    ['a shot without a direction', { shots: [{ dy: -1 }] }],
    ['a direction that is no number', { shots: [{ dx: 'x', dy: -1 }] }],
    ['more swaps before a shot than the service takes', { shots: [{ dx: 0, dy: -1, swaps: 65 }] }],
    ['a direction that is not a unit vector', { shots: [{ dx: 0, dy: 0 }] }],
    ['a direction pointing down', { shots: [{ dx: 0.6, dy: 0.8 }] }],
    ['too many shots', { shots: Array.from({ length: 401 }, () => ({ dx: 0, dy: -1 })) }],
    ['four stars', { stars: 4 }],
    ['rank 0', { rank: 0 }],
    ['a negative score', { score: -5 }],
    ['a fractional score', { score: 1.5 }],
    ['won as text', { won: 'yes' }],
    ['no name', { name: null }],
    ['a day that is no day', { day: '2026-13-01' }],
    ['a look that is a path', { look: '../x' }],
  ])('refuses an answer with %s', (_what, change) => {
    expect(readWatchedRun({ ...answer, ...change })).toBeNull();
  });

  it('refuses what is not an object, and cuts a long name', () => {
    for (const bad of [null, 'run', 3, [answer]]) expect(readWatchedRun(bad)).toBeNull();
    expect(readWatchedRun({ ...answer, name: 'x'.repeat(80) })?.name).toHaveLength(32);
  });
});

describe('fetching a run', () => {
  function client(reply: () => Response | Promise<Response>, stored: Record<string, string> = {}) {
    const memory = memoryStore(stored);
    const asked: string[] = [];
    const c: BoardClient = {
      base: 'https://svc.example',
      game: 'zaqpop',
      fetch: async (url) => {
        asked.push(url);
        return reply();
      },
      player: () => memory.store.getItem('zaqora.player') ?? 'zk_made',
      device: () => 'dev',
    };
    return { c, asked };
  }
  const json = (status: number, body: unknown) => () => new Response(JSON.stringify(body), { status });

  it('asks by rank or code with no player id, and by the id only for the player\'s own run', async () => {
    const { c, asked } = client(json(200, answer), { 'zaqora.player': 'zk_0123456789abcdefghjk' });
    expect(await fetchRun(c, { day: '2026-12-16', look: 'bubble', rank: 2 })).toEqual({ kind: 'run', run: readWatchedRun(answer) });
    await fetchRun(c, { code: 'k3m9x0p2q7' });
    await fetchRun(c, { day: '2026-12-16', look: 'bubble', own: true });
    expect(asked).toEqual([
      'https://svc.example/api/daily/run?g=zaqpop&day=2026-12-16&look=bubble&rank=2',
      'https://svc.example/api/daily/run?g=zaqpop&code=k3m9x0p2q7',
      'https://svc.example/api/daily/run?g=zaqpop&day=2026-12-16&look=bubble&p=zk_0123456789abcdefghjk',
    ]);
  });

  it.each([
    ['a 404', json(404, { error: 'no such run' }), 'missing'],
    ['a damaged answer', json(200, { ...answer, stars: 9 }), 'missing'],
    ['an answer that is no JSON', () => new Response('<html>', { status: 200 }), 'missing'],
    ['another day than asked', json(200, { ...answer, day: '2026-12-15' }), 'missing'],
    ['another look than asked', json(200, { ...answer, look: 'orb' }), 'missing'],
    ['a failing service', json(503, { error: 'busy' }), 'offline'],
    ['no connection', () => Promise.reject(new TypeError('offline')), 'offline'],
  ])('%s is told apart', async (_what, reply, kind) => {
    const { c } = client(reply);
    expect((await fetchRun(c, { day: '2026-12-16', look: 'bubble', rank: 2 })).kind).toBe(kind);
  });
});

describe('the Watch and Share run buttons', () => {
  const el = (html: string) => {
    const box = document.createElement('div');
    box.innerHTML = html;
    return box.firstElementChild as Element;
  };

  it.each([
    ['<button data-zq="watch" data-day="2026-12-16" data-look="bubble" data-rank="4">', { day: '2026-12-16', look: 'bubble', rank: 4 }],
    ['<button data-zq="watch" data-day="2026-12-16" data-look="pop" data-own="1">', { day: '2026-12-16', look: 'pop', own: true }],
    ['<button data-zq="watch" data-day="2026-12-16" data-look="bubble" data-rank="-1">', null],
    ['<button data-zq="watch" data-day="2026-12-16" data-look="bubble">', null],
    ['<button data-zq="watch" data-day="yesterday" data-look="bubble" data-rank="1">', null],
    ['<button data-zq="watch" data-day="2026-12-16" data-look="a b" data-rank="1">', null],
  ])('%s asks for %j', (html, want) => {
    expect(watchQuery(el(html))).toEqual(want);
  });

  it('share the boast with a link that opens the run, whatever the text holds', () => {
    const shared: [string, unknown][] = [];
    const actions = { shareRun: (text: string, link: unknown) => shared.push([text, link]) } as unknown as ServiceActions;
    const button = el(shareRunHtml('Beat "me" <now>', { code: 'k3m9x0p2q7' }));
    ACTIONS['share-run'](actions, button.getAttribute('data-arg') ?? '', button);
    expect(shared).toEqual([['Beat "me" <now>', { code: 'k3m9x0p2q7' }]]);
    expect(watchLinkUrl('zaqpop', { day: '2026-12-16', look: 'bubble', rank: 1 }, { serviceOrigin: 'https://svc.example', siteOrigin: '', shareLink: '' })).toBe(
      'https://svc.example/zaqpop/#watch=2026-12-16/bubble/1',
    );
  });

  it('go under the results card\'s rank line once, carrying the card\'s own boast', () => {
    document.body.innerHTML =
      '<div class="m3-card results win"><h2>Daily level done!</h2><div class="big-score">1,234</div>' +
      '<div class="m3-sub m3-rank">You are 1st of 3 today</div><button class="zq-share" data-arg="I scored 1,234">x</button></div>';
    addRunActions(document, '2026-12-16', 'bubble', 'k3m9x0p2q7', 'zaqpop');
    addRunActions(document, '2026-12-16', 'bubble', 'k3m9x0p2q7', 'zaqpop');
    const acts = document.querySelectorAll('.zq-runacts');
    expect(acts).toHaveLength(1);
    expect(acts[0].previousElementSibling?.classList.contains('m3-rank')).toBe(true);
    expect(watchQuery(acts[0].querySelector('[data-zq=watch]')!)).toEqual({ day: '2026-12-16', look: 'bubble', own: true });
    const share = acts[0].querySelector('[data-zq=share-run]')!;
    expect([share.getAttribute('data-arg'), share.getAttribute('data-watch')]).toEqual(['I scored 1,234', 'k3m9x0p2q7']);

    // Without a code the run can still be watched, but no link is made.
    document.querySelector('.zq-runacts')!.remove();
    addRunActions(document, '2026-12-16', 'bubble', undefined, 'zaqpop');
    expect(document.querySelectorAll('.zq-runacts [data-zq=watch]')).toHaveLength(1);
    expect(document.querySelector('.zq-runacts [data-zq=share-run]')).toBeNull();
  });
});
