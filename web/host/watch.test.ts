import { describe, expect, it } from 'vitest';
import {
  AIM_SECONDS,
  changeSpeed,
  clearWatchHash,
  parseWatchHash,
  shotShown,
  skipWatch,
  linkOf,
  startWatch,
  stepWatch,
  viewSeconds,
  watchHash,
  type WatchState,
} from './watch';

describe('a watch link', () => {
  it.each([
    ['#watch=2026-12-16/bubble/3', { day: '2026-12-16', look: 'bubble', rank: 3 }],
    ['#watch=2026-12-16%2Forb%2F12', { day: '2026-12-16', look: 'orb', rank: 12 }],
    ['#watch=ab12cd34ef', { code: 'ab12cd34ef' }],
    ['', null],
    ['#', null],
    ['#play', null],
    ['#watch=', 'bad'],
    ['#watch=2026-02-30/bubble/1', 'bad'],
    ['#watch=2026-12-16/bubble/0', 'bad'],
    ['#watch=2026-12-16/bubble/01', 'bad'],
    ['#watch=2026-12-16/bubble/99999999', 'bad'],
    ['#watch=2026-12-16/Bubble/1', 'bad'],
    ['#watch=2026-12-16/../1', 'bad'],
    ['#watch=2026-12-16/bubble/1/x', 'bad'],
    ['#watch=AB12CD34EF', 'bad'],
    ['#watch=ab12cd34e', 'bad'],
    ['#watch=%E0%A4%A', 'bad'],
  ])('%s reads as %j', (hash, want) => {
    expect(parseWatchHash(hash)).toEqual(want);
  });

  it('names a run by its code when it has one, else by day, look and rank, and reads back the same', () => {
    const run = { day: '2026-12-16', look: 'pop', rank: 2, name: 'Ada', score: 10, won: true, stars: 2, shots: [] };
    expect(watchHash(linkOf(run))).toBe('#watch=2026-12-16/pop/2');
    expect(watchHash(linkOf({ ...run, code: 'k3m9x0p2q7' }))).toBe('#watch=k3m9x0p2q7');
    expect(parseWatchHash(watchHash(linkOf(run)))).toEqual({ day: '2026-12-16', look: 'pop', rank: 2 });
  });

  it('is taken out of the address without a reload, and other fragments are left alone', () => {
    const replaced: string[] = [];
    const win = (hash: string) => ({
      location: { hash, pathname: '/zaqpop/', search: '?debug' },
      history: { state: null, replaceState: (_d: unknown, _u: string, url?: string) => void replaced.push(url ?? '') },
    });
    clearWatchHash(win('#watch=ab12cd34ef'));
    clearWatchHash(win('#other'));
    expect(replaced).toEqual(['/zaqpop/?debug']);
  });
});

/** Steps a replay as the frame loop would, with a view that stays busy for `flight` seconds after each shot. */
function drive(state: WatchState, seconds: number, flight = 0.5, dt = 1 / 60) {
  const events: string[] = [];
  let busyFor = 0;
  for (let t = 0; t < seconds; t += dt) {
    busyFor = Math.max(0, busyFor - viewSeconds(state, dt));
    const step = stepWatch(state, dt, busyFor > 0);
    if (step.kind === 'fire') busyFor = flight;
    if (step.kind !== 'none') events.push(step.kind === 'end' ? 'end' : `${step.kind} ${step.index}`);
  }
  return events;
}

describe('stepping a replay', () => {
  it('aims each shot for a moment, fires it, waits for it to settle, and ends after the last', () => {
    const { state, step } = startWatch(3);
    expect(step).toEqual({ kind: 'aim', index: 0 });
    expect(drive(state, 10)).toEqual(['fire 0', 'aim 1', 'fire 1', 'aim 2', 'fire 2', 'end']);
    expect(stepWatch(state, 1, false)).toEqual({ kind: 'none' });
  });

  it('at 4× the same shots come in a quarter of the time', () => {
    const slow = startWatch(4).state;
    const fast = startWatch(4).state;
    changeSpeed(fast, 1);
    changeSpeed(fast, 1);
    changeSpeed(fast, 1);
    expect(fast.speed).toBe(4);
    const oneX = 4 * (AIM_SECONDS + 0.5);
    expect(drive(slow, oneX / 4 + 0.1)).not.toContain('end');
    expect(drive(fast, oneX / 4 + 0.1)).toContain('end');
    expect(changeSpeed(fast, -1)).toBe(2);
    expect(changeSpeed(fast, -1)).toBe(1);
    expect(changeSpeed(fast, -1)).toBe(1);
  });

  it('paused, nothing moves: no shot fires and the view clock stands still', () => {
    const { state } = startWatch(2);
    state.paused = true;
    expect(drive(state, 5)).toEqual([]);
    expect(viewSeconds(state, 0.05)).toBe(0);
    state.paused = false;
    expect(drive(state, 5)).toEqual(['fire 0', 'aim 1', 'fire 1', 'end']);
  });

  it('a skip hands over every shot not yet fired, the one on show included, once', () => {
    const { state } = startWatch(5);
    drive(state, AIM_SECONDS + 0.1, 10);
    expect(state.phase).toBe('fly');
    expect(skipWatch(state)).toEqual([1, 2, 3, 4]);
    expect(skipWatch(state)).toEqual([]);

    const aiming = startWatch(3).state;
    drive(aiming, AIM_SECONDS + 0.6 + 0.1);
    expect(aiming.phase).toBe('aim');
    expect(shotShown(aiming)).toBe(2);
    aiming.paused = true;
    expect(skipWatch(aiming)).toEqual([1, 2]);
    expect([aiming.phase, aiming.paused]).toEqual(['end', false]);
  });
});
