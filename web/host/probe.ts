// What the page shows its tests in diagnostic mode, so that a test waits for the moment it means
// (a frame drawn, a shot landed, a sound asked for, the map at rest) instead of sleeping, and can
// start a level part-way through its shots. Players never get it: it is attached to the window
// only in diagnostic mode.
import type { PlannedShot } from './types';

export const PROBE_NAME = 'zaqpopProbe';

export interface Probe {
  /** Frames the frame loop has run. */
  frames: number;
  /** Shots that have landed, in any level. */
  landed: number;
  /** Every sound asked for, by name, in order. */
  sounds: string[];
  mode(): 'map' | 'play';
  /** Shots left in the level in play (counted down as a shot leaves), or null on the map. */
  shotsLeft(): number | null;
  /** The map offset in pixels (0 with level 1 at its resting place). */
  mapOffset(): number;
  /** No press held, no fling left, and the last map frame drew the map where it is now. */
  mapAtRest(): boolean;
  /** Every picture asked for has loaded (or failed): what is drawn next is drawn with them. */
  picturesSettled(): boolean;
  /** Starts level n with the given shots already played on its board, at once and unseen. */
  startPlayed(n: number, shots: PlannedShot[]): void;
  /** Plays the given shots on the level in play, at once and unseen. */
  playAhead(shots: PlannedShot[]): void;
  /** The cells of the board in play, row by row, or null on the map. */
  cells(): string | null;
  /** Score, stars, shots left and whether the level in play is won, or null on the map. */
  result(): PlayResult | null;
  /** The run being watched: the shot shown, how many, the phase, speed and pause; null when none. */
  watching(): WatchProbe | null;
}

export interface PlayResult {
  score: number;
  stars: number;
  moves: number;
  won: boolean;
}

export interface WatchProbe {
  shot: number;
  total: number;
  phase: 'aim' | 'fly' | 'end';
  ended: boolean;
  speed: number;
  paused: boolean;
}

export interface ProbeParts {
  mode(): 'map' | 'play';
  shotsLeft(): number | null;
  mapOffset(): number;
  mapAtRest(): boolean;
  picturesSettled(): boolean;
  startPlayed(n: number, shots: PlannedShot[]): void;
  playAhead(shots: PlannedShot[]): void;
  cells(): string | null;
  result(): PlayResult | null;
  watching(): WatchProbe | null;
}

export function makeProbe(parts: ProbeParts): Probe {
  return { frames: 0, landed: 0, sounds: [], ...parts };
}

/** Puts the probe on the window for tests to read. */
export function exposeProbe(win: Window, probe: Probe): void {
  (win as unknown as Record<string, unknown>)[PROBE_NAME] = probe;
}
