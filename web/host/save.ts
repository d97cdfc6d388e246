// The player's progress for one look: loaded once at start, kept in memory, written whole.
// Loading never writes, so a damaged record stays in the store until the next write replaces it.
import { readText, writeText } from './storage';
import type { KeyValueStore } from './storage';
import type { Booster, DailyProgress, SaveRecord } from './types';

export function defaultSave(boosters: readonly Booster[]): SaveRecord {
  return {
    v: 1,
    top: 1,
    stars: '',
    best: {},
    boost: Object.fromEntries(boosters.map((b) => [b.id, b.start])),
    daily: { last: '', streak: 0, best: 0, bestDay: '' },
    settings: { sound: true, music: true },
    games: 0,
  };
}

type Plain = Record<string, unknown>;

function isPlain(value: unknown): value is Plain {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Whole numbers from 0 up; a damaged record may hold fractions, negatives or 1e308. */
const isCount = (v: unknown): boolean => Number.isSafeInteger(v) && (v as number) >= 0;
const isText = (v: unknown): boolean => typeof v === 'string';

/**
 * The highest `top` a record may hold: the map places a million levels to the pixel, and no
 * player gets near it, while a larger number stops the map from finding its worlds.
 */
export const MAX_TOP = 1_000_000;

// What each known field must look like for the stored value to be used. A stored value of the
// wrong type (a hand-edited or damaged record) would break the map and the win bookkeeping, so
// that one field keeps its default; every well-formed value is kept exactly as stored.
const fieldOk: Partial<Record<keyof SaveRecord, (v: unknown) => boolean>> = {
  v: isCount,
  top: (v) => isCount(v) && (v as number) >= 1 && (v as number) <= MAX_TOP,
  stars: (v) => typeof v === 'string' && v.length <= MAX_TOP && /^[0-3]*$/.test(v),
  games: isCount,
};
const dailyOk: Record<keyof DailyProgress, (v: unknown) => boolean> = {
  last: isText,
  streak: isCount,
  best: isCount,
  bestDay: isText,
};

function overlay<T extends object>(base: T, stored: unknown, ok: (key: string, v: unknown) => boolean): T {
  if (!isPlain(stored)) return base;
  const out = { ...base } as Plain;
  for (const [key, value] of Object.entries(stored)) {
    // A stored "__proto__" is a key of the text, not of the record: copied over, it would swap
    // the record's prototype.
    if (key === '__proto__') continue;
    if (ok(key, value)) out[key] = value;
  }
  return out as T;
}

/**
 * Builds the record from the stored text: a fresh default when there is nothing, the text does
 * not parse or is not a record; otherwise the stored fields over the defaults, with `daily`,
 * `settings` and `boost` merged entry by entry, so fields and boosters added since the record was
 * written start at their defaults.
 */
export function parseSave(text: string | null, boosters: readonly Booster[]): SaveRecord {
  const fresh = defaultSave(boosters);
  let stored: unknown;
  try {
    stored = JSON.parse(text || 'null');
  } catch {
    return fresh;
  }
  if (!isPlain(stored)) return fresh;

  const record = overlay(fresh, stored, (key, value) => {
    const check = Object.hasOwn(fieldOk, key) ? fieldOk[key as keyof SaveRecord] : undefined;
    return check ? check(value) : true;
  });
  record.daily = overlay(fresh.daily, stored.daily, (key, value) => {
    const check = Object.hasOwn(dailyOk, key) ? dailyOk[key as keyof DailyProgress] : undefined;
    return check ? check(value) : true;
  });
  record.settings = overlay(fresh.settings, stored.settings, (key, value) =>
    key === 'sound' || key === 'music' ? typeof value === 'boolean' : true,
  );
  record.boost = overlay(fresh.boost, stored.boost, (_key, value) => isCount(value));
  record.best = overlay(fresh.best, stored.best, (_key, value) => isCount(value));
  return record;
}

/** The look's Save record; a store that cannot be read gives the defaults. */
export function loadSave(store: KeyValueStore, key: string, module: { boosters: readonly Booster[] }): SaveRecord {
  return parseSave(readText(store, key), module.boosters);
}

/** Stores the whole record. A full or unavailable store is ignored: the record in memory stays. */
export function writeSave(store: KeyValueStore, key: string, record: SaveRecord): void {
  writeText(store, key, JSON.stringify(record));
}
