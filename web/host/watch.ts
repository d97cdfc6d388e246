// Watching a run of the daily board: which run a `#watch=` link names, and the pure stepping of a
// replay (aim a moment, fire, wait for the landing, the next shot; pause, speed, skip to the end).
// The host drives it once a frame with the elapsed time; nothing here touches the page.
import type { WatchedRun } from './types';

/** A run as a link names it: by day, look and rank on that day's board, or by its short code. */
export type RunLink = { day: string; look: string; rank: number } | { code: string };

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const LOOK = /^[a-z]{1,16}$/;
const CODE = /^[a-z0-9]{10}$/;
/** No board is near this long; a larger rank is a damaged link. */
const MAX_RANK = 1_000_000;

/** Whether a day key names a real calendar day. */
export function isDayKey(day: string): boolean {
  const m = DAY.exec(day);
  if (!m) return false;
  const date = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return date.toISOString().slice(0, 10) === day;
}

export const isLookId = (look: string): boolean => LOOK.test(look);
export const isRunCode = (code: string): boolean => CODE.test(code);

/** Reads "day/look/rank" or a code; anything else is null. */
export function parseRunLink(text: string): RunLink | null {
  if (isRunCode(text)) return { code: text };
  const parts = text.split('/');
  if (parts.length !== 3) return null;
  const [day, look, rankText] = parts;
  if (!isDayKey(day) || !isLookId(look) || !/^[1-9]\d{0,6}$/.test(rankText)) return null;
  const rank = Number(rankText);
  return rank <= MAX_RANK ? { day, look, rank } : null;
}

/**
 * What the page address's fragment asks to watch: null when it asks nothing, 'bad' when it
 * starts a watch link that names no run.
 */
export function parseWatchHash(hash: string): RunLink | 'bad' | null {
  const text = hash.startsWith('#') ? hash.slice(1) : hash;
  if (!text.startsWith('watch=')) return null;
  let value: string;
  try {
    value = decodeURIComponent(text.slice('watch='.length));
  } catch {
    return 'bad';
  }
  return parseRunLink(value) ?? 'bad';
}

export function linkText(link: RunLink): string {
  return 'code' in link ? link.code : `${link.day}/${link.look}/${link.rank}`;
}

/** The fragment of a link that opens the run. */
export const watchHash = (link: RunLink): string => `#watch=${linkText(link)}`;

/** How a watched run is named in a link: its code when it came with one (it outlives rank changes). */
export function linkOf(run: WatchedRun): RunLink {
  return run.code && isRunCode(run.code) ? { code: run.code } : { day: run.day, look: run.look, rank: run.rank };
}

/** The parts of a window that taking a spent link out of the address needs. */
export interface AddressBar {
  location: { hash: string; pathname: string; search: string };
  history: { state: unknown; replaceState(data: unknown, unused: string, url?: string): void };
}

/** Takes `#watch=…` out of the address without a reload or a new history entry. */
export function clearWatchHash(win: AddressBar): void {
  try {
    if (!win.location.hash.startsWith('#watch=')) return;
    win.history.replaceState(win.history.state, '', win.location.pathname + win.location.search);
  } catch {
    // An address that cannot be rewritten keeps its fragment; the map shows all the same.
  }
}

// ---- Stepping ------------------------------------------------------------------------------------

export const SPEEDS = [1, 2, 4] as const;
export type Speed = (typeof SPEEDS)[number];

/** How long the aim guide shows a shot's direction before it fires, at 1×. */
export const AIM_SECONDS = 0.7;

export interface WatchState {
  total: number;
  /** The next shot to aim or fire (0-based); `total` once all have been fired. */
  next: number;
  /** `aim`: showing shot `next`; `fly`: waiting for the last fired shot to settle; `end`: all played. */
  phase: 'aim' | 'fly' | 'end';
  /** Seconds of aiming left, at 1×. */
  wait: number;
  paused: boolean;
  speed: Speed;
}

/** What the host does after a step. */
export type WatchStep =
  | { kind: 'none' }
  | { kind: 'aim'; index: number }
  | { kind: 'fire'; index: number }
  | { kind: 'end' };

/** A replay of `total` shots, about to show the first. */
export function startWatch(total: number): { state: WatchState; step: WatchStep } {
  const state: WatchState = { total, next: 0, phase: total > 0 ? 'aim' : 'end', wait: AIM_SECONDS, paused: false, speed: 1 };
  return { state, step: total > 0 ? { kind: 'aim', index: 0 } : { kind: 'end' } };
}

/** Seconds of the play view's own clock that pass in `dt` seconds of the page. */
export function viewSeconds(state: WatchState, dt: number): number {
  return state.paused ? 0 : dt * state.speed;
}

/** Advances the replay by `dt` page seconds; `busy` is whether the view still plays out a shot. */
export function stepWatch(state: WatchState, dt: number, busy: boolean): WatchStep {
  if (state.paused || state.phase === 'end') return { kind: 'none' };
  if (state.phase === 'aim') {
    state.wait -= dt * state.speed;
    if (state.wait > 0) return { kind: 'none' };
    state.phase = 'fly';
    return { kind: 'fire', index: state.next++ };
  }
  if (busy) return { kind: 'none' };
  if (state.next >= state.total) {
    state.phase = 'end';
    return { kind: 'end' };
  }
  state.phase = 'aim';
  state.wait = AIM_SECONDS;
  return { kind: 'aim', index: state.next };
}

/** Skips to the end: the indexes of the shots still to play, now played at once. */
export function skipWatch(state: WatchState): number[] {
  if (state.phase === 'end') return [];
  const left: number[] = [];
  for (let i = state.next; i < state.total; i++) left.push(i);
  state.next = state.total;
  state.phase = 'end';
  state.paused = false;
  return left;
}

/** One step faster (+1) or slower (−1), staying within 1× to 4×. */
export function changeSpeed(state: WatchState, by: 1 | -1): Speed {
  const i = SPEEDS.indexOf(state.speed) + by;
  state.speed = SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, i))];
  return state.speed;
}

/** The shot the bar announces: the one shown or flying, counted from 1. */
export function shotShown(state: WatchState): number {
  if (state.phase === 'aim') return state.next + 1;
  return Math.max(1, state.next);
}
