// The daily board: a finished run of the daily level goes to the service, which replays its shots
// and ranks what the replay scored; the board shows a day's best. Runs that could not be sent wait
// in the store and go with the next sync, for up to two days. Every answer is outside input and is
// read field by field.
import { readText, writeText, type KeyValueStore } from '../host/storage';
import type { WatchedRun } from '../host/types';
import { isDayKey, isLookId, isRunCode, type RunLink } from '../host/watch';
import type { Fetch } from './context';

export const DAILY_PATH = '/api/daily';
export const NAME_PATH = '/api/daily/name';
export const RUN_PATH = '/api/daily/run';
/** More shots than any level gives is a damaged answer. */
const MAX_RUN_SHOTS = 400;
/** The most swaps the service's replay takes before one shot. */
const MAX_SWAPS_PER_SHOT = 64;
/** A run older than this many days is no longer taken by the service, so it is dropped. */
const KEEP_DAYS = 2;
const MAX_WAITING = 6;
/** How many of each booster a ranked run may use. */
export const RANKED_BOOSTERS = 2;

export interface RunShot {
  dx: number;
  dy: number;
  swaps: number;
  boost: string;
}

/** A finished run as the page keeps it until the service has it. */
export interface DailyRun {
  day: string;
  look: string;
  shots: RunShot[];
}

export interface RunAnswer {
  score: number;
  won: boolean;
  stars: number;
  rank: number;
  of: number;
  /** The short code that names the player's kept run of that day in a link, when the service gave one. */
  code?: string;
}

export interface BoardRow {
  rank: number;
  name: string;
  score: number;
  stars: number;
  won: boolean;
  bombs: number;
  rainbows: number;
}

export interface BoardAnswer {
  day: string;
  look: string;
  played: number;
  top: BoardRow[];
  me: { rank: number; score: number; name: string } | null;
  /** A board made for children: every row shows a name the service made, none is chosen. */
  friendly: boolean;
}

/** What became of a run: ranked, refused by the service with its reason, or waiting. */
export type RunOutcome =
  | { kind: 'ranked'; answer: RunAnswer }
  | { kind: 'refused'; reason: string }
  | { kind: 'waiting' };

const whole = (value: unknown, low = 0): number | null =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= low ? value : null;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Boosters the run used, and whether that is more than a ranked run may. */
export function boostersOverCap(shots: readonly RunShot[]): boolean {
  const bombs = shots.filter((s) => s.boost === 'bomb').length;
  const rainbows = shots.filter((s) => s.boost === 'rainbow').length;
  return bombs > RANKED_BOOSTERS || rainbows > RANKED_BOOSTERS;
}

export function readRunAnswer(value: unknown): RunAnswer | null {
  if (!isRecord(value)) return null;
  const score = whole(value.score);
  const stars = whole(value.stars);
  const rank = whole(value.rank);
  const of = whole(value.of);
  if (score === null || stars === null || stars > 3 || rank === null || of === null) return null;
  if (typeof value.won !== 'boolean') return null;
  const answer: RunAnswer = { score, won: value.won, stars, rank, of };
  if (typeof value.code === 'string' && isRunCode(value.code)) answer.code = value.code;
  return answer;
}

function readRow(value: unknown): BoardRow | null {
  if (!isRecord(value) || typeof value.name !== 'string' || typeof value.won !== 'boolean') return null;
  const rank = whole(value.rank, 1);
  const score = whole(value.score);
  const stars = whole(value.stars);
  const bombs = whole(value.bombs);
  const rainbows = whole(value.rainbows);
  if (rank === null || score === null || stars === null || bombs === null || rainbows === null) return null;
  return { rank, name: value.name.slice(0, 32), score, stars: Math.min(3, stars), won: value.won, bombs, rainbows };
}

export function readBoardAnswer(value: unknown): BoardAnswer | null {
  if (!isRecord(value) || typeof value.day !== 'string' || typeof value.look !== 'string') return null;
  const played = whole(value.played);
  if (played === null || !Array.isArray(value.top)) return null;
  const top = value.top.slice(0, 20).map(readRow);
  if (top.some((row) => row === null)) return null;
  let me: BoardAnswer['me'] = null;
  if (isRecord(value.me)) {
    const rank = whole(value.me.rank, 1);
    const score = whole(value.me.score);
    if (rank !== null && score !== null && typeof value.me.name === 'string') {
      me = { rank, score, name: value.me.name.slice(0, 32) };
    }
  }
  return { day: value.day, look: value.look, played, top: top as BoardRow[], me, friendly: value.friendly === true };
}

/** 1st, 2nd, 3rd, 4th … 11th, 12th, 13th … 21st. */
export function ordinal(n: number): string {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] ?? 'th';
  return `${n.toLocaleString('en-US')}${suffix}`;
}

/** What the results card says of a run that waits for the service. */
export const KEPT_LINE = 'Kept: it goes on the board when the connection is back';

/** The results card's line for a run. */
export function outcomeText(outcome: RunOutcome): string {
  if (outcome.kind === 'ranked') {
    return `You are ${ordinal(outcome.answer.rank)} of ${outcome.answer.of.toLocaleString('en-US')} today`;
  }
  if (outcome.kind === 'refused') return `Not ranked: ${outcome.reason}`;
  return KEPT_LINE;
}

// ---- Runs that wait for a connection ------------------------------------------------------------

export const waitingKey = (game: string): string => `zaqora.daily.${game}`;

const DAY = /^\d{4}-\d{2}-\d{2}$/;

function readShot(value: unknown): RunShot | null {
  if (!isRecord(value) || typeof value.dx !== 'number' || typeof value.dy !== 'number') return null;
  if (!Number.isFinite(value.dx) || !Number.isFinite(value.dy)) return null;
  const swaps = whole(value.swaps) ?? 0;
  const boost = value.boost === 'bomb' || value.boost === 'rainbow' ? value.boost : '';
  return { dx: value.dx, dy: value.dy, swaps, boost };
}

/** The waiting runs in the store; anything unreadable is left out. */
export function loadWaiting(store: KeyValueStore, game: string): DailyRun[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(readText(store, waitingKey(game)) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const runs: DailyRun[] = [];
  for (const item of parsed.slice(0, MAX_WAITING)) {
    if (!isRecord(item) || typeof item.day !== 'string' || !DAY.test(item.day)) continue;
    if (typeof item.look !== 'string' || !Array.isArray(item.shots)) continue;
    const shots = item.shots.map(readShot);
    if (shots.length === 0 || shots.some((s) => s === null)) continue;
    runs.push({ day: item.day, look: item.look, shots: shots as RunShot[] });
  }
  return runs;
}

export function saveWaiting(store: KeyValueStore, game: string, runs: readonly DailyRun[]): void {
  // A full store loses the waiting run; the game itself is not touched.
  writeText(store, waitingKey(game), JSON.stringify(runs.slice(-MAX_WAITING)));
}

/** Whether a run of `day` may still be sent on `today` (both day keys). */
export function stillFresh(day: string, today: string): boolean {
  const a = Date.parse(`${day}T00:00:00Z`);
  const b = Date.parse(`${today}T00:00:00Z`);
  return Number.isFinite(a) && Number.isFinite(b) && b - a <= KEEP_DAYS * 86_400_000 && a - b <= 86_400_000;
}

// ---- The network -------------------------------------------------------------------------------

export interface BoardClient {
  readonly base: string;
  readonly game: string;
  readonly fetch: Fetch;
  /** The id this device plays under (made on first need): the key's id, on or off. */
  player(): string;
  device(): string;
}

/** Sends one run. Null when no answer came (offline, or the service failed). */
export async function sendRun(
  client: BoardClient,
  run: DailyRun,
  name: string,
): Promise<RunOutcome | null> {
  const player = client.player();
  const device = client.device();
  if (!player || !device) return null;
  const body = { g: client.game, p: player, d: device, day: run.day, look: run.look, name: name || null, shots: run.shots };
  let response: Response;
  try {
    response = await client.fetch(client.base + DAILY_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  } catch {
    return null;
  }
  let data: unknown = null;
  try {
    data = await response.json();
  } catch {
    data = null;
  }
  if (response.status === 400 && isRecord(data) && typeof data.error === 'string') {
    return { kind: 'refused', reason: data.error.slice(0, 160) };
  }
  if (!response.ok) return null;
  const answer = readRunAnswer(data);
  return answer ? { kind: 'ranked', answer } : null;
}

/** A run to watch as the service answers it, read field by field; anything amiss is null. */
export function readWatchedRun(value: unknown): WatchedRun | null {
  if (!isRecord(value)) return null;
  const { day, look, name, won } = value;
  if (typeof day !== 'string' || !isDayKey(day) || typeof look !== 'string' || !isLookId(look)) return null;
  if (typeof name !== 'string' || typeof won !== 'boolean') return null;
  const rank = whole(value.rank, 1);
  const score = whole(value.score);
  const stars = whole(value.stars);
  if (rank === null || score === null || stars === null || stars > 3) return null;
  if (!Array.isArray(value.shots) || value.shots.length === 0 || value.shots.length > MAX_RUN_SHOTS) return null;
  const shots = value.shots.map(readShot);
  // The service takes no more swaps before a shot than this, and only upward unit directions.
  const fit = (s: RunShot | null) =>
    s !== null && s.swaps <= MAX_SWAPS_PER_SHOT && Math.abs(s.dx * s.dx + s.dy * s.dy - 1) <= 1e-6 && s.dy < 0;
  if (!shots.every(fit)) return null;
  const run: WatchedRun = { day, look, rank, name: name.slice(0, 32), score, won, stars, shots: shots as RunShot[] };
  if (typeof value.code === 'string' && isRunCode(value.code)) run.code = value.code;
  return run;
}

/** Which run to fetch: one named by a link or a board row, or the player's own of a day and look. */
export type RunQuery = RunLink | { day: string; look: string; own: true };

/** What came of asking for a run: the run, none such (gone, hidden, never there), or no answer. */
export type RunFetch = { kind: 'run'; run: WatchedRun } | { kind: 'missing' } | { kind: 'offline' };

/**
 * Fetches a run to watch. Only the player's own run is asked for with the player id; a run named
 * by rank or code needs none, so opening a shared link makes no id on a new device.
 */
export async function fetchRun(client: BoardClient, query: RunQuery): Promise<RunFetch> {
  const params = new URLSearchParams({ g: client.game });
  if ('code' in query) params.set('code', query.code);
  else {
    params.set('day', query.day);
    params.set('look', query.look);
    if ('own' in query) {
      const player = client.player();
      if (!player) return { kind: 'missing' };
      params.set('p', player);
    } else params.set('rank', String(query.rank));
  }
  let response: Response;
  try {
    response = await client.fetch(`${client.base}${RUN_PATH}?${params.toString()}`, { method: 'GET' });
  } catch {
    return { kind: 'offline' };
  }
  if (response.status === 404) return { kind: 'missing' };
  if (!response.ok) return { kind: 'offline' };
  let data: unknown;
  try {
    data = await response.json();
  } catch {
    return { kind: 'missing' };
  }
  const run = readWatchedRun(data);
  // An answer about another day or look than asked for is not the run asked for.
  if (!run || (!('code' in query) && (run.day !== query.day || run.look !== query.look))) return { kind: 'missing' };
  return { kind: 'run', run };
}

export async function fetchBoard(client: BoardClient, day: string, look: string): Promise<BoardAnswer | null> {
  const query = new URLSearchParams({ g: client.game, day, look });
  const player = client.player();
  if (player) query.set('p', player);
  try {
    const response = await client.fetch(`${client.base}${DAILY_PATH}?${query.toString()}`, { method: 'GET' });
    if (!response.ok) return null;
    return readBoardAnswer(await response.json());
  } catch {
    return null;
  }
}

/** Sets the player's name on the service: the name kept, the reason it was refused, or null offline. */
export async function sendName(
  client: BoardClient,
  name: string,
): Promise<{ name: string } | { error: string } | null> {
  try {
    const response = await client.fetch(client.base + NAME_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ g: client.game, p: client.player(), name }),
    });
    const data: unknown = await response.json().catch(() => null);
    if (response.ok && isRecord(data) && typeof data.name === 'string') return { name: data.name };
    if (response.status === 400 && isRecord(data) && typeof data.error === 'string') return { error: data.error };
    return null;
  } catch {
    return null;
  }
}

/** The longest name the board takes. */
export const NAME_MAX = 16;

/** The name field's count: "5/16", and what is wrong once the name is too long. */
export function nameCount(raw: string): { text: string; over: boolean } {
  const n = [...raw.trim()].length;
  return n > NAME_MAX ? { text: `${n}/${NAME_MAX}: too long`, over: true } : { text: `${n}/${NAME_MAX}`, over: false };
}

/** The display name rule the service applies, checked before asking it. */
export function nameProblem(raw: string): string {
  const name = raw.trim();
  if (name.length < 3 || name.length > NAME_MAX) return `A name has 3 to ${NAME_MAX} characters.`;
  if (!/^[A-Za-z0-9 _-]+$/.test(name)) return 'Letters, digits, spaces, - and _ only.';
  return '';
}

// ---- Past days ---------------------------------------------------------------------------------

export const DAYS_PATH = '/api/daily/days';
/** How many past days the Board panel lists. */
export const PAST_DAYS = 30;

/** One day of a look's board as the service sums it up: who played, and the best run. */
export interface DaySummary {
  day: string;
  played: number;
  best: { name: string; score: number; won: boolean; stars: number } | null;
}

/**
 * The days answer, read field by field. A day whose entry cannot be read is left out (the list
 * shows it without scores); an answer that is not a days answer of the look asked for is null.
 */
export function readDaysAnswer(value: unknown, look: string): DaySummary[] | null {
  if (!isRecord(value) || value.look !== look || !Array.isArray(value.days)) return null;
  const days: DaySummary[] = [];
  const seen = new Set<string>();
  // The service lists every kept day; far more than a month of them is not an answer to use.
  for (const item of value.days.slice(0, 400)) {
    if (!isRecord(item) || typeof item.day !== 'string' || !DAY.test(item.day) || seen.has(item.day)) continue;
    const played = whole(item.played);
    if (played === null) continue;
    let best: DaySummary['best'] = null;
    if (isRecord(item.best)) {
      const score = whole(item.best.score);
      const stars = whole(item.best.stars);
      if (score === null || stars === null || typeof item.best.name !== 'string' || typeof item.best.won !== 'boolean') continue;
      best = { name: item.best.name.slice(0, 32), score, won: item.best.won, stars: Math.min(3, stars) };
    } else if (item.best !== null && item.best !== undefined) {
      continue;
    }
    // A best run on a day nobody played does not add up. (A day can be played without a best
    // shown: its only runs may be hidden.)
    if (best !== null && played === 0) continue;
    seen.add(item.day);
    days.push({ day: item.day, played, best });
  }
  return days;
}

/** The look's past days from the service; null when it could not be reached or answered nonsense. */
export async function fetchDays(client: Pick<BoardClient, 'base' | 'game' | 'fetch'>, look: string): Promise<DaySummary[] | null> {
  const query = new URLSearchParams({ g: client.game, look });
  try {
    const response = await client.fetch(`${client.base}${DAYS_PATH}?${query.toString()}`, { method: 'GET' });
    if (!response.ok) return null;
    return readDaysAnswer(await response.json(), look);
  } catch {
    return null;
  }
}
