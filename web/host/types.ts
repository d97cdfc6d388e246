// The records the level host, the play view and the player services hand to each other.
// Field names are the stored and exchanged names; keep them short and stable.
import type { Audience, Goal, LevelRecord } from '../rules';
import type { RunLink } from './watch';

export type { Audience, Goal, LevelRecord };

export interface World {
  name: string;
  sky: [string, string];
  ground: string;
  props: string[];
}

/** One look of the game: its own art, levels and saved progress. */
export interface LookConfig {
  id: string;
  name: string;
  audience: Audience;
  seed: number;
  noun: string;
  colors: string[];
  bg: [string, string];
  board: string;
  balance: string;
}

/** The compiled-in configuration; the base fields equal the first look's. */
export interface GameConfig {
  game: string;
  title: string;
  subtitle: string;
  audience: Audience;
  seed: number;
  noun: string;
  colors: string[];
  bg: [string, string];
  board: string;
  worlds: World[];
  balance: string;
  variants: LookConfig[];
}

/** The base overridden by the chosen look, plus that look's id. */
export interface ResolvedConfig extends GameConfig {
  variant: string;
}

/** Recoloured by the player services; read by every play view each frame. */
export interface LookRecord {
  board: string;
  glow: string;
}

export interface DailyProgress {
  last: string;
  streak: number;
  best: number;
  bestDay: string;
}

export interface SaveRecord {
  v: number;
  top: number;
  stars: string;
  best: Record<string, number>;
  boost: Record<string, number>;
  daily: DailyProgress;
  /** `symbols` (colour symbols) arrived later: a record without it, or with anything but true, has them off. */
  settings: { sound: boolean; music: boolean; symbols?: boolean };
  games: number;
  [extra: string]: unknown;
}

export interface Booster {
  id: string;
  icon: string;
  start: number;
  every: number;
}

/** What the host hands to the play view when a level starts. */
export interface PlayHooks {
  changed: () => void;
  boostUsed: (id: string) => void;
  sound: (name: string, n?: number) => void;
  colors: string[];
  art: (path: string) => HTMLImageElement;
  bg: [string, string];
  look: LookRecord;
  scene: HTMLImageElement | null;
  /** Whether colour symbols are drawn on the bubbles; asked every frame. */
  symbols?: () => boolean;
  /** The sparkle pictures `fx0` (glow) and `fx1` (twinkle) a pop shows in the `glow` colour. */
  sparkles?: { glow: HTMLImageElement | null; spark: HTMLImageElement | null } | null;
  /** Whether sparkles may show (effects on, no reduced motion); asked at each landing. */
  effects?: () => boolean;
}

/** The play view as the host sees it. */
/** One accepted shot of a level: the direction the rules used, the swaps before it, its booster. */
export interface RunShot {
  dx: number;
  dy: number;
  swaps: number;
  boost: string;
}

export interface PlayView {
  readonly moves: number;
  readonly score: number;
  readonly goals: Goal[];
  readonly won: boolean;
  readonly stars: number;
  readonly boostOn: string;
  /** The accepted shots so far, in order (a view that records none leaves this out). */
  readonly run?: readonly RunShot[];
  layout(W: number, H: number, dpr: number, top: number, bottom: number): void;
  frame(ctx: CanvasRenderingContext2D, dt: number): void;
  pointer(kind: 'down' | 'move' | 'up' | 'cancel', x: number, y: number): void;
  boost(id: string): 'armed' | 'off' | undefined;
  busy(): boolean;
  bonus(done: (points: number) => void): void;
  word(text: string, big?: boolean): void;
  /** Keyboard play: the held turn keys, a shot at the current aim, a swap. */
  steer?(direction: -1 | 0 | 1, fine: boolean): void;
  nudge?(direction: -1 | 1): void;
  shoot?(): void;
  swap?(): void;
  /** Plays shots on the board at once, with no flight and no effects (diagnostic mode only). */
  playAhead?(shots: PlannedShot[]): void;
  /** Watching a run: the swaps before a recorded shot, its booster armed, the aim along it. */
  prepareShot?(shot: RunShot): void;
  /** Watching a run: fires the prepared shot in exactly its recorded direction; false if refused. */
  fireRecorded?(shot: RunShot): boolean;
  /** Watching a run: ends what is under way and plays the shots on the board at once. */
  skipRecorded?(shots: readonly RunShot[]): boolean;
  /** The board's cells row by row ("." empty, a colour digit, "*" after a star), for tests. */
  cellsText?(): string;
}

/** A shot for `playAhead`: its aim in radians and the booster it carries, if any. */
export interface PlannedShot {
  aim: number;
  special?: string;
}

/** The bubble game as the host drives it. */
export interface GameModule {
  makeLevel: (n: number, audience: Audience, seed?: number, extra?: number) => LevelRecord;
  start: (level: LevelRecord, hooks: PlayHooks) => PlayView;
  boosters: Booster[];
  goalText: (goal: Goal) => string;
  /** A line under the goals saying what a goal asks of the player, or the empty text. */
  goalHint?: (goal: Goal) => string;
  goalIcon: (goal: Goal) => HTMLElement;
  moveWord: string;
  how: string[];
}

/** A cosmetic catalogue item as the host's `apply` needs it. */
export interface LookItem {
  palette: { deep: string; accent: string; [name: string]: string };
  [field: string]: unknown;
}

/** What the host gives the player services once, at start. */
export interface ServicesInit {
  game: string;
  title: string;
  version: string;
  slots: string[];
  apply: (slot: string, item: LookItem | null) => void;
  onOpen: () => void;
  onClose: () => void;
  /**
   * "Play" on a past day of the Board panel: practice of that day's daily level in the look `look`
   * (the same level and rules), which earns nothing, keeps no streak and goes on no board.
   */
  practice(day: string, look: string): void;
  /** Opens the run's day level in the play view and replays its shots; nothing is stored. */
  watch(run: WatchedRun): void;
}

/** A run of the daily board as the service hands it out to be watched. */
export interface WatchedRun {
  day: string;
  look: string;
  rank: number;
  name: string;
  score: number;
  won: boolean;
  stars: number;
  shots: RunShot[];
  /** The short code that names the run in a link, when the service gave one. */
  code?: string;
}

/** The player services as the host sees them. */
export interface Services {
  init(record: ServicesInit): void;
  menuHtml(): string;
  points(n: number): void;
  shareHtml(text: string): string;
  autoDaily(): void;
  /** Whether the player leaves effects on (false once turned off in the shop). */
  effectsOn?(): boolean;
  /** A finished daily run goes to the board; the answer is the results card's line about it. */
  dailyRun?(run: { day: string; look: string; shots: RunShot[] }): Promise<string>;
  /** Today's best score on the daily board of a look, when known. */
  dailyBest?(look: string): number | null;
  /** Markup of a "Share run" button: the text with a link that opens the run's replay. */
  shareRunHtml?(text: string, link: RunLink): string;
}
