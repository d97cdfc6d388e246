// The balance run's settings: defaults, and the command line that changes them.
import { availableParallelism } from 'node:os';
import { parseArgs } from 'node:util';
import type { LookId } from '../../web/rules';
import type { Band } from './outliers';
import { PLAYER_DEFAULTS, type PlayerOptions, type Stock } from './players';


export interface BalanceOptions {
  looks: LookId[];
  levels: number;
  games: number;
  /** Daily levels of this many days from `dailyFrom`, 0 for none. */
  daily: number;
  dailyFrom: string;
  seed: number;
  /** Worker threads; 0 runs everything on the main thread. */
  threads: number;
  out: string;
  /** Target win rates of the human-like player, per look. */
  bands: Record<LookId, Band>;
  player: PlayerOptions;
  /** Boosters in hand at the start of every game when boosters are on: a new player's counts. */
  stock: Stock;
}

export const LOOK_NAMES: Record<LookId, string> = { bubble: 'Gems', pop: 'Animals', orb: 'Orbs' };
/** Easiest look first, as a designer reads them. */
export const ALL_LOOKS: LookId[] = ['pop', 'bubble', 'orb'];

export const DEFAULT_BANDS: Record<LookId, Band> = {
  pop: [0.85, 1],
  bubble: [0.55, 0.9],
  orb: [0.3, 0.75],
};

export function defaults(today: string): BalanceOptions {
  return {
    looks: [...ALL_LOOKS],
    levels: 200,
    games: 20,
    daily: 0,
    dailyFrom: today,
    seed: 1,
    threads: availableParallelism(),
    out: 'build/balance',
    bands: { ...DEFAULT_BANDS },
    player: { ...PLAYER_DEFAULTS },
    stock: { bomb: 3, rainbow: 2 },
  };
}

export const USAGE = `make balance ARGS="…"  (or node tools/run-ts.mjs tools/balance/main.ts …)
  --levels N        map levels 1…N of every look (200)
  --games G         games per level and kind of player (20)
  --looks LIST      looks to run, of pop,bubble,orb (all)
  --daily D         also the daily levels of D days (0)
  --daily-from DAY  first day of those, YYYY-MM-DD (today)
  --boosters        players fire bombs and rainbow bubbles in their last shots (3 and 2 per game)
  --band LOOK=LO-HI target win rates of the human-like player in percent, e.g. orb=30-75
  --noise DEG       aim noise of the human-like player in degrees (0.3)
  --fan DEG         degrees between the aims a player considers (0.5)
  --seed S          seed of the players' choices (1)
  --threads T       worker threads (all cores); 0 runs on the main thread
  --out DIR         where report.html and levels.csv go (build/balance)`;

function count(text: string, name: string, min: number): number {
  const value = Number(text);
  if (!Number.isInteger(value) || value < min) throw new Error(`--${name} wants a whole number of at least ${min}`);
  return value;
}

function degrees(text: string, name: string): number {
  const value = Number(text);
  if (!Number.isFinite(value) || value < 0) throw new Error(`--${name} wants degrees, 0 or more`);
  return value;
}

function isLook(id: string): id is LookId {
  return (ALL_LOOKS as string[]).includes(id);
}

/** The settings from command-line arguments; throws an Error naming the bad argument. */
export function parseOptions(args: string[], today: string): BalanceOptions {
  const { values } = parseArgs({
    args,
    strict: true,
    options: {
      levels: { type: 'string' },
      games: { type: 'string' },
      looks: { type: 'string' },
      daily: { type: 'string' },
      'daily-from': { type: 'string' },
      boosters: { type: 'boolean' },
      band: { type: 'string', multiple: true },
      noise: { type: 'string' },
      fan: { type: 'string' },
      seed: { type: 'string' },
      threads: { type: 'string' },
      out: { type: 'string' },
    },
  });
  const o = defaults(today);
  if (values.levels !== undefined) o.levels = count(values.levels, 'levels', 1);
  if (values.games !== undefined) o.games = count(values.games, 'games', 1);
  if (values.daily !== undefined) o.daily = count(values.daily, 'daily', 0);
  if (values.seed !== undefined) o.seed = count(values.seed, 'seed', 0);
  if (values.threads !== undefined) o.threads = count(values.threads, 'threads', 0);
  if (values.out !== undefined) o.out = values.out;
  if (values['daily-from'] !== undefined) {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(values['daily-from'])) throw new Error('--daily-from wants YYYY-MM-DD');
    o.dailyFrom = values['daily-from'];
  }
  if (values.looks !== undefined) {
    const looks = values.looks.split(',').map((s) => s.trim());
    const unknown = looks.filter((id) => !isLook(id));
    if (unknown.length > 0 || looks.length === 0) throw new Error(`--looks: unknown look ${unknown.join(', ')}`);
    o.looks = ALL_LOOKS.filter((id) => looks.includes(id));
  }
  for (const band of values.band ?? []) {
    const m = /^(\w+)=(\d+(?:\.\d+)?)-(\d+(?:\.\d+)?)$/.exec(band);
    if (!m || !isLook(m[1]) || Number(m[2]) > Number(m[3]) || Number(m[3]) > 100) {
      throw new Error(`--band wants LOOK=LO-HI in percent, e.g. orb=30-75, not ${band}`);
    }
    o.bands[m[1]] = [Number(m[2]) / 100, Number(m[3]) / 100];
  }
  if (values.boosters) o.player.boosters = true;
  if (values.noise !== undefined) o.player.noise = degrees(values.noise, 'noise');
  if (values.fan !== undefined) {
    o.player.fanStep = degrees(values.fan, 'fan');
    if (o.player.fanStep < 0.05) throw new Error('--fan wants at least 0.05 degrees');
  }
  return o;
}
