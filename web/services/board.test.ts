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

/** A services context with a memory store and a scripted fetch that records what was sent. */
function rig(answers: Answer[]) {
  const memory = memoryStore({ 'zaqora.player': 'zk_0123456789abcdefghjk', 'zaqora.device': 'abcdefghjk12' });
  const sent: { url: string; body: unknown }[] = [];
  let opened = 0;
  const fetch = async (url: string, init?: RequestInit) => {
    sent.push({ url, body: init?.body ? JSON.parse(String(init.body)) : null });
    const next = answers.shift() ?? 'offline';
    if (next === 'offline') throw new TypeError('offline');
    return new Response(JSON.stringify(next.body), { status: next.status });
  };
  const ctx = {
    game: 'zaqpop',
    base: '',
    store: memory.store,
    fetch,
    win: { crypto: globalThis.crypto } as unknown as Window,
    now: () => new Date(2026, 11, 16, 15, 0),
    isOpen: () => false,
    tab: () => 'season',
    rerender: () => {},
  } as unknown as ServicesContext;
  const board = createDailyBoard(ctx, () => opened++);
  return { board, sent, memory, opened: () => opened };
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
    expect(await t.board.submit(run())).toBe('The board needs a connection');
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

describe('names on a board made for children', () => {
  const board = (look: string, friendly: boolean) => ({
    status: 200,
    body: { day: '2026-12-16', look, played: 1, me: null, friendly,
      top: [{ rank: 1, name: 'Sunny Otter', score: 900, stars: 3, won: true, bombs: 0, rainbows: 0 }] },
  });

  it('offers no name to set there and says why; elsewhere it offers one', async () => {
    const t = rig([board('pop', true), board('bubble', false)]);
    t.board.show('today', 'pop');
    t.board.panelHtml(0);
    await vi.waitFor(() => expect(t.board.panelHtml(0)).toContain('Sunny Otter'));
    expect(t.board.panelHtml(0)).toContain('On this board everyone gets a friendly name');
    expect(t.board.panelHtml(0)).not.toContain('Change name');
    t.board.show('today', 'bubble');
    t.board.panelHtml(0);
    await vi.waitFor(() => expect(t.board.panelHtml(0)).toContain('Change name'));
    expect(t.board.panelHtml(0)).not.toContain('friendly name');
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
