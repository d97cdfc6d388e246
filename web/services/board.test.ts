// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../host/test-stores';
import { createDailyBoard } from './board';
import type { ServicesContext } from './context';
import { loadWaiting, ordinal, readBoardAnswer, readRunAnswer, stillFresh, waitingKey, type DailyRun } from './daily-board';

const run = (day = '2026-12-16', boost = ''): DailyRun => ({
  day,
  look: 'bubble',
  shots: [{ dx: 0.6, dy: -0.8, swaps: 1, boost }],
});

type Answer = { status: number; body: unknown } | 'offline';

/** Lets every promise that can settle now settle. */
const settle = () => new Promise((done) => setTimeout(done, 0));
const ranked = (rank = 1): Answer => ({ status: 200, body: { score: 900, won: true, stars: 2, rank, of: rank } });

/**
 * A services context with a memory store and a scripted fetch that records what was sent: `answers`
 * for what the page posts, `boards` for the boards it asks for (no answer once they run out).
 */
function rig(answers: Answer[], boards: Answer[] = [], { echo = false } = {}) {
  const memory = memoryStore({ 'zaqora.player': 'zk_0123456789abcdefghjk', 'zaqora.device': 'abcdefghjk12' });
  const sent: { url: string; body: unknown }[] = [];
  let opened = 0;
  const timers: { ms: number; run: () => void }[] = [];
  let open = false;
  const fetch = async (url: string, init?: RequestInit) => {
    sent.push({ url, body: init?.body ? JSON.parse(String(init.body)) : null });
    const next = (init?.method === 'POST' ? answers : boards).shift() ?? 'offline';
    if (next === 'offline') throw new TypeError('offline');
    // As the controller does: every answer of the service is news to the board.
    if (echo) board.answered();
    return new Response(JSON.stringify(next.body), { status: next.status });
  };
  const ctx = {
    game: 'zaqpop',
    base: '',
    store: memory.store,
    fetch,
    win: { crypto: globalThis.crypto, document, setTimeout: (run: () => void, ms: number) => timers.push({ ms, run }) } as unknown as Window,
    now: () => new Date(2026, 11, 16, 15, 0),
    isOpen: () => open,
    tab: () => 'board',
  } as unknown as ServicesContext;
  let html = '';
  const render = () => {
    if (open) html = board.panelHtml();
  };
  ctx.rerender = render;
  const board = createDailyBoard(ctx, () => {
    opened++;
    open = true;
    render();
  });
  /** Runs the pause that is due; answers how long it was. */
  const tick = async () => {
    const next = timers.shift();
    if (!next) throw new Error('no try is due');
    next.run();
    await settle();
    return next.ms;
  };
  /** The panel as last rendered. */
  const panel = () => {
    const div = document.createElement('div');
    div.innerHTML = html;
    return div;
  };
  return { board, sent, memory, opened: () => opened, answers, timers, tick, panel };
}

describe('the daily board on the page', () => {
  it('sends a finished run under the device id and says where it ranked', async () => {
    const t = rig([{ status: 200, body: { score: 4200, won: true, stars: 2, rank: 12, of: 340, best: true } }]);
    expect(await t.board.submit(run())).toBe('You are 12th of 340 today');
    expect(t.sent[0].url).toBe('/api/daily');
    expect(t.sent[0].body).toMatchObject({ g: 'zaqpop', p: 'zk_0123456789abcdefghjk', d: 'abcdefghjk12', day: '2026-12-16', look: 'bubble' });
    expect((t.sent[0].body as { shots: unknown }).shots).toEqual(run().shots);
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([]);
  });

  it('keeps a run it could not send and sends it when a connection comes, up to two days old', async () => {
    const t = rig(['offline']);
    expect(await t.board.submit(run())).toBe('Kept: it goes on the board when the connection is back');
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([run()]);
    // A stale run from long ago, stored beside it, is dropped rather than sent.
    t.memory.store.setItem(waitingKey('zaqpop'), JSON.stringify([run('2026-12-01'), run()]));
    t.sent.length = 0;
    await t.board.flush();
    // The rig answers nothing more: the fresh run waits on, the stale one is gone.
    expect(t.sent.map((s) => (s.body as { day: string }).day)).toEqual(['2026-12-16']);
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([run()]);
  });

  it('names the reason a run was refused, and never sends a run with too many boosters', async () => {
    const t = rig([{ status: 400, body: { error: 'shots[3]: a direction points outside the aim' } }]);
    expect(await t.board.submit(run())).toBe('Not ranked: shots[3]: a direction points outside the aim');
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([]);
    const heavy: DailyRun = { ...run(), shots: [1, 2, 3].map(() => ({ dx: 0, dy: -1, swaps: 0, boost: 'bomb' })) };
    t.sent.length = 0;
    expect(await t.board.submit(heavy)).toBe('Not ranked: more than two of a booster');
    expect(t.sent).toEqual([]);
  });
});

describe('what waits for the service goes by itself', () => {
  it('tries a kept run again after 2, 4, 8 … s, at most 30 s apart, until the service takes it', async () => {
    const t = rig(['offline', 'offline', 'offline', 'offline', 'offline', 'offline', 'offline', ranked(3)]);
    const line = await t.board.submit(run());
    // The results card shows the line, and says where the run went once it went.
    document.body.innerHTML = `<div class="m3-card results win"><div class="m3-rank">${line}</div></div>`;
    const pauses: number[] = [];
    while (loadWaiting(t.memory.store, 'zaqpop').length > 0) pauses.push(await t.tick());
    expect(pauses).toEqual([2000, 4000, 8000, 16000, 30000, 30000, 30000]);
    expect(t.sent).toHaveLength(8);
    expect(document.querySelector('.m3-rank')?.textContent).toBe('You are 3rd of 3 today');
    document.body.innerHTML = '';
    // Nothing more is tried once nothing waits.
    expect(t.timers).toEqual([]);
  });

  it("sends a finished run once, though the service's answer to it is itself an answer", async () => {
    const t = rig([ranked(1), ranked(1)], [], { echo: true });
    expect(await t.board.submit(run())).toBe('You are 1st of 1 today');
    await settle();
    expect(t.sent).toHaveLength(1);
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([]);
  });

  it('sends a kept run as soon as the service answers any request, without waiting for the pause', async () => {
    const t = rig(['offline', ranked(2)]);
    await t.board.submit(run());
    t.board.answered();
    await settle();
    expect(t.sent).toHaveLength(2);
    expect(loadWaiting(t.memory.store, 'zaqpop')).toEqual([]);
  });

  it('a board that could not be had is asked again when the service answers, and shown', async () => {
    const top = { rank: 1, name: 'Ada', score: 900, stars: 2, won: false, bombs: 1, rainbows: 0 };
    const t = rig([], ['offline', { status: 200, body: { day: '2026-12-16', look: 'bubble', played: 1, top: [top], me: null } }]);
    t.board.show('today', 'bubble');
    await settle();
    expect(t.panel().querySelector('.zq-bbody')?.textContent).toBe('The board needs a connection');
    t.board.answered();
    await settle();
    const row = t.panel().querySelector('.zq-brow');
    expect(row?.querySelector('.zq-bname')?.textContent).toBe('Ada');
    expect(row?.querySelector('.zq-bnote')?.textContent).toBe('(lost) 💣');
    expect(t.panel().querySelector('.zq-gems')).toBeNull();
  });

  it("an empty yesterday says nobody played it", async () => {
    const t = rig([], [{ status: 200, body: { day: '2026-12-15', look: 'bubble', played: 0, top: [], me: null } }]);
    t.board.show('yesterday', 'bubble');
    await settle();
    expect(t.panel().querySelector('.zq-bbody')?.textContent).toBe("Nobody played yesterday's level");
  });
});

describe('the name field', () => {
  const note = (t: ReturnType<typeof rig>) => t.panel().querySelector('.zq-name-note')?.textContent;
  const field = (t: ReturnType<typeof rig>) => t.panel().querySelector<HTMLInputElement>('#zq-name')?.value;
  const names = (t: ReturnType<typeof rig>) => t.sent.filter((s) => s.url === '/api/daily/name').map((s) => s.body);

  it.each([
    ['Jo', 'A name has 3 to 16 characters.'],
    ['Ada 🐙', 'Letters, digits, spaces, - and _ only.'],
    ['Seventeen letters', 'A name has 3 to 16 characters.'],
  ])('keeps %j as typed beside the reason it is refused', (typed, reason) => {
    const t = rig([]);
    t.memory.store.setItem('zaqora.name.zaqpop', 'Old');
    t.board.rename(typed);
    expect(field(t)).toBe(typed);
    expect(note(t)).toBe(reason);
    expect(names(t)).toEqual([]);
  });

  it('counts against the limit instead of cutting', () => {
    const t = rig([]);
    t.board.rename('Seventeen letters');
    const count = t.panel().querySelector('#zq-name-count');
    expect(count?.textContent).toBe('17/16: too long');
    expect(count?.classList.contains('over')).toBe(true);
    expect(t.panel().querySelector('#zq-name')?.getAttribute('maxlength')).not.toBe('16');
  });

  it('a name chosen offline is sent when the service is back, and the row then shows it', async () => {
    const t = rig(['offline', { status: 200, body: { name: 'Ada' } }]);
    t.memory.store.setItem('zaqora.name.zaqpop', 'Old');
    t.board.rename('Ada');
    await settle();
    expect(note(t)).toBe('Kept: your name goes on the board when the connection is back.');
    expect(field(t)).toBe('Ada');
    await t.tick();
    expect(names(t)).toEqual([
      { g: 'zaqpop', p: 'zk_0123456789abcdefghjk', name: 'Ada' },
      { g: 'zaqpop', p: 'zk_0123456789abcdefghjk', name: 'Ada' },
    ]);
    expect(t.memory.store.getItem('zaqora.name.zaqpop')).toBe('Ada');
    expect(note(t)).toBe('Saved.');
    // The note is of that moment: the next run's board opens without it.
    t.board.show('today', 'bubble');
    expect(note(t)).toBeUndefined();
  });

  it('a name the service refuses stays in the field with its reason, and the old name is kept', async () => {
    const t = rig([{ status: 400, body: { error: 'That name is taken.' } }]);
    t.memory.store.setItem('zaqora.name.zaqpop', 'Old');
    t.board.rename('Ada');
    await settle();
    expect(field(t)).toBe('Ada');
    expect(note(t)).toBe('That name is taken.');
    expect(t.memory.store.getItem('zaqora.name.zaqpop')).toBe('Old');
  });
});

describe('names on a board made for children', () => {
  const board = (look: string, friendly: boolean): Answer => ({
    status: 200,
    body: { day: '2026-12-16', look, played: 1, me: null, friendly,
      top: [{ rank: 1, name: 'Sunny Otter', score: 900, stars: 3, won: true, bombs: 0, rainbows: 0 }] },
  });

  it('offers no name to set there and says why; elsewhere it offers one', async () => {
    const t = rig([], [board('pop', true), board('bubble', false)]);
    t.board.show('today', 'pop');
    await vi.waitFor(() => expect(t.panel().textContent).toContain('Sunny Otter'));
    expect(t.panel().textContent).toContain('On this board everyone gets a friendly name');
    expect(t.panel().querySelector('[data-zq="board-name"]')).toBeNull();
    t.board.show('today', 'bubble');
    await vi.waitFor(() => expect(t.panel().querySelector('[data-zq="board-name"]')?.textContent).toBe('Change name'));
    expect(t.panel().textContent).not.toContain('friendly name');
  });
});

describe('what the service answers is read field by field', () => {
  it.each([
    [null],
    [{ score: -1, won: true, stars: 1, rank: 1, of: 1 }],
    [{ score: 10, won: 'yes', stars: 1, rank: 1, of: 1 }],
    [{ score: 10, won: true, stars: 4, rank: 1, of: 1 }],
    [{ score: 1.5, won: true, stars: 1, rank: 1, of: 1 }],
  ])('a malformed run answer %j is no answer', (body) => {
    expect(readRunAnswer(body)).toBeNull();
  });

  it('reads a board, keeps names as text and refuses a row that is not one', () => {
    const row = { rank: 1, name: '<b>Ada</b>', score: 900, stars: 3, won: true, bombs: 0, rainbows: 1 };
    const good = readBoardAnswer({ day: '2026-12-16', look: 'bubble', played: 3, top: [row], me: null });
    expect(good?.top[0].name).toBe('<b>Ada</b>');
    expect(good?.friendly).toBe(false);
    expect(readBoardAnswer({ day: '2026-12-16', look: 'pop', played: 3, top: [row], me: null, friendly: true })?.friendly).toBe(true);
    expect(readBoardAnswer({ day: '2026-12-16', look: 'bubble', played: 3, top: [{ ...row, score: 'x' }], me: null })).toBeNull();
    expect(readBoardAnswer({ day: '2026-12-16', look: 'bubble', played: -1, top: [], me: null })).toBeNull();
  });

  it.each([
    [1, '1st'], [2, '2nd'], [3, '3rd'], [4, '4th'], [11, '11th'], [12, '12th'], [13, '13th'],
    [21, '21st'], [102, '102nd'], [111, '111th'], [1001, '1,001st'],
  ])('%i is the %s', (n, text) => {
    expect(ordinal(n)).toBe(text);
  });

  it.each([
    ['2026-12-16', '2026-12-16', true],
    ['2026-12-14', '2026-12-16', true],
    ['2026-12-13', '2026-12-16', false],
    ['2026-12-17', '2026-12-16', true],
    ['2026-12-18', '2026-12-16', false],
    ['nonsense', '2026-12-16', false],
  ])('a run of %s may be sent on %s: %s', (day, today, fresh) => {
    expect(stillFresh(day, today)).toBe(fresh);
  });
});
