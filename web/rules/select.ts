// Which level a map number or a date gives, for one look.
import { makeLevel } from './level';
import type { Audience, LevelRecord } from './types';

export interface LevelLook {
  audience: Audience;
  seed: number;
  balance?: string;
}

const BALANCE_ZERO = 'f'.charCodeAt(0);
/** Balance values from here up replace the level by the next seed's, with 8 extra shots. */
const RESEED = 22;
const RESEED_EXTRA = 8;
const DAILY_EXTRA = 2;

/** The tuning of map level n: the character's code minus that of "f"; 0 past the end. */
export function balanceValue(balance: string | undefined, n: number): number {
  if (!balance || !Number.isInteger(n) || n < 1 || n > balance.length) return 0;
  return balance.charCodeAt(n - 1) - BALANCE_ZERO;
}

export function selectLevel(n: number, look: LevelLook): LevelRecord {
  const value = balanceValue(look.balance, n);
  if (value >= RESEED) return makeLevel(n, look.audience, look.seed + 1, RESEED_EXTRA);
  return makeLevel(n, look.audience, look.seed, value);
}

/** The same hash of the day key and game id for every player. */
export function dailyHash(dayKey: string, game = 'zaqpop'): number {
  const text = dayKey + game;
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return h;
}

/** The daily level for a day key (YYYY-MM-DD); the balance string plays no part. */
export function dailyLevel(dayKey: string, audience: Audience, game = 'zaqpop'): LevelRecord {
  const h = dailyHash(dayKey, game);
  const level = makeLevel(8 + (h % 40), audience, h % 100000, DAILY_EXTRA);
  return { ...level, seed: h };
}
