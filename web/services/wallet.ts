// The player's wallet for one game: gems, looks, the looks in use, the effect setting, season
// progress and the daily gift. The record lives in memory for the run and is written whole
// after every change; a store that refuses the write leaves the in-memory record valid.
import type { KeyValueStore } from '../host/storage';
import { readText, writeText } from '../host/storage';
import { dayKey, type Moment } from './calendar';
import type { Reward, Tier } from './track';

export type DailyState = {
  /** Day key of the last claim; empty before the first. */
  last: string;
  /** Index of the next gift in DAILY_GIFTS. */
  step: number;
  /** Gifts ever claimed. */
  total: number;
};

export type SeasonProgress = {
  pts: number;
  /** Tier indexes (0-9) whose free reward was claimed. */
  free: number[];
  /** Tier indexes whose premium reward was claimed. */
  prem: number[];
};

export type WalletRecord = {
  v: number;
  gems: number;
  /** Looks earned or bought, in the order gained, without repeats. */
  inv: string[];
  /** Slot id to the look in use; `fx` mirrors an effect look chosen in the shop. */
  eq: Record<string, string>;
  /** `auto`, `off` or the id of an effect look. */
  fx: string;
  daily: DailyState;
  /** Season key (e.g. winter-2026) to its progress. */
  seasons: Record<string, SeasonProgress>;
  synced: boolean;
  seq: number;
  /** Gems gained minus gems spent since the last accepted sync. */
  pend: number;
  [extra: string]: unknown;
};

export type Claimable = { i: number; premium: boolean };

/** The seven daily gifts in gems; the week then starts again. */
export const DAILY_GIFTS = [10, 15, 20, 25, 30, 40, 60];

export function walletKey(game: string): string {
  return `zaqora.zq.${game}`;
}

export function defaultWallet(): WalletRecord {
  return {
    v: 1,
    gems: 0,
    inv: [],
    eq: {},
    fx: 'auto',
    daily: { last: '', step: 0, total: 0 },
    seasons: {},
    synced: false,
    seq: 0,
    pend: 0,
  };
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const finite = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** A count: a finite number that is not below 0 (a damaged negative count reads as 0). */
const count = (value: unknown): number => Math.max(0, finite(value, 0));

const indexList = (value: unknown): number[] =>
  Array.isArray(value) ? value.filter((i): i is number => Number.isSafeInteger(i) && i >= 0) : [];

function progressOf(value: unknown): SeasonProgress {
  const stored = isPlainObject(value) ? value : {};
  return { ...stored, pts: count(stored.pts), free: indexList(stored.free), prem: indexList(stored.prem) };
}

/**
 * The wallet from its stored text: the default record for a missing, unreadable or foreign
 * record (one whose `v` is not 1), else the default overlaid with what was stored. Fields of the
 * wrong type fall back to their defaults, so that arithmetic on them can never turn gem counts
 * into text or NaN; everything else, including unknown fields, is kept as stored.
 */
export function parseWallet(text: string | null): WalletRecord {
  const fresh = defaultWallet();
  if (text === null) return fresh;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return fresh;
  }
  if (!isPlainObject(stored) || stored.v !== 1) return fresh;
  const daily = isPlainObject(stored.daily) ? stored.daily : {};
  const eq = isPlainObject(stored.eq) ? stored.eq : {};
  const seasons = isPlainObject(stored.seasons) ? stored.seasons : {};
  return {
    ...fresh,
    ...stored,
    v: 1,
    gems: count(stored.gems),
    // Gems gained minus gems spent since the last sync: the one amount that may be negative.
    pend: finite(stored.pend, fresh.pend),
    seq: count(stored.seq),
    fx: typeof stored.fx === 'string' ? stored.fx : fresh.fx,
    synced: typeof stored.synced === 'boolean' ? stored.synced : fresh.synced,
    daily: {
      ...fresh.daily,
      ...daily,
      last: typeof daily.last === 'string' ? daily.last : '',
      step: finite(daily.step, 0),
      total: count(daily.total),
    },
    eq: Object.fromEntries(Object.entries(eq).filter((e): e is [string, string] => typeof e[1] === 'string')),
    seasons: Object.fromEntries(Object.entries(seasons).map(([key, value]) => [key, progressOf(value)])),
    inv: Array.isArray(stored.inv) ? stored.inv.filter((id): id is string => typeof id === 'string') : [],
  };
}

/**
 * How the stored wallet was read: `read` (a record of this version), `empty` (nothing stored),
 * `unreadable` (text that is no record of any version), `newer` (a record of a later version,
 * written by a newer build before a rollback) or `failed` (the store refused the read).
 */
export type WalletLoad = 'read' | 'empty' | 'unreadable' | 'newer' | 'failed';

/** How stored text reads, without building the record. */
export function walletTextState(text: string | null): Exclude<WalletLoad, 'failed'> {
  if (text === null) return 'empty';
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return 'unreadable';
  }
  if (!isPlainObject(stored)) return 'unreadable';
  if (stored.v === 1) return 'read';
  return typeof stored.v === 'number' && stored.v > 1 ? 'newer' : 'unreadable';
}

/** Where text the wallet could not read is kept before a save replaces it. */
export function walletBackupKey(game: string): string {
  return `${walletKey(game)}.unread`;
}

/** Position in the gift table for any stored step, even a negative or fractional one. */
const giftIndex = (step: number): number => ((Math.floor(step) % 7) + 7) % 7;

/** The Wallet store of one game. `record` is the live record; every change saves it whole. */
export class Wallet {
  readonly key: string;
  readonly backupKey: string;
  record: WalletRecord;
  /** How the last load went; `failed` and `newer` keep every save away from the stored record. */
  loaded: WalletLoad = 'empty';
  /** Text that could not be read, still to be kept under the backup key before the first save. */
  private unread: string | null = null;

  constructor(
    game: string,
    private readonly store: KeyValueStore,
  ) {
    this.key = walletKey(game);
    this.backupKey = walletBackupKey(game);
    this.record = defaultWallet();
  }

  /** Reads the stored record into `record` (never writes) and returns it. */
  load(): WalletRecord {
    let text: string | null;
    try {
      const got = this.store.getItem(this.key);
      text = typeof got === 'string' ? got : null;
    } catch {
      // A store that refused one read may hold the player's gems: play on from the default
      // record in memory, but never write it over what is stored.
      this.loaded = 'failed';
      this.unread = null;
      this.record = defaultWallet();
      return this.record;
    }
    this.loaded = walletTextState(text);
    this.unread = this.loaded === 'unreadable' ? text : null;
    this.record = parseWallet(text);
    return this.record;
  }

  /** Whether saves reach the store: not over a record this build could not read safely. */
  get writable(): boolean {
    return this.loaded !== 'failed' && this.loaded !== 'newer';
  }

  save(): void {
    if (!this.writable) return;
    if (this.unread !== null) {
      // Unreadable text is kept under the backup key before the record replaces it; a backup
      // key already holding other text is left alone, and so is the record then.
      const kept = readText(this.store, this.backupKey);
      if (kept !== this.unread && (kept !== null || !writeText(this.store, this.backupKey, this.unread))) return;
      this.unread = null;
    }
    writeText(this.store, this.key, JSON.stringify(this.record));
  }

  /** Whether the id is in `inv` (ownership of deluxe and supporter looks is the catalogue's rule). */
  owns(id: string): boolean {
    return this.record.inv.includes(id);
  }

  give(reward: Reward): void {
    if ('gems' in reward) {
      this.record.gems += reward.gems;
      this.record.pend += reward.gems;
    } else if (!this.owns(reward.item)) {
      this.record.inv.push(reward.item);
    }
    this.save();
  }

  /** Takes the gems when there are enough; fails without change otherwise. */
  spend(gems: number): boolean {
    if (this.record.gems < gems) return false;
    this.record.gems -= gems;
    this.record.pend -= gems;
    this.save();
    return true;
  }

  /** Sets the look in use for the slot, or clears it for null. */
  equip(slot: string, id: string | null): void {
    if (id === null) delete this.record.eq[slot];
    else this.record.eq[slot] = id;
    this.save();
  }

  /** The progress for the season key, created fresh when missing (saved with the next change). */
  season(key: string): SeasonProgress {
    const seasons = this.record.seasons;
    if (!Object.prototype.hasOwnProperty.call(seasons, key)) seasons[key] = { pts: 0, free: [], prem: [] };
    return seasons[key];
  }

  /** Adds the points, rounded, with negative amounts counting as none; returns the new total. */
  addPoints(key: string, points: number): number {
    const progress = this.season(key);
    progress.pts += Math.max(0, Math.round(finite(points, 0)));
    this.save();
    return progress.pts;
  }

  /** Rewards in reach and not yet claimed, in tier order, free before premium. */
  claimable(key: string, tiers: readonly Tier[]): Claimable[] {
    const progress = this.season(key);
    const list: Claimable[] = [];
    tiers.forEach((tier, i) => {
      if (tier.pts > progress.pts) return;
      if (!progress.free.includes(i)) list.push({ i, premium: false });
      if (tier.premium && !progress.prem.includes(i)) list.push({ i, premium: true });
    });
    return list;
  }

  /** Gives one tier's reward of one column when it is in reach and unclaimed; else null. */
  claim(key: string, tiers: readonly Tier[], index: number, premium: boolean): Reward | null {
    const tier = tiers[index];
    const progress = this.season(key);
    if (!tier || progress.pts < tier.pts) return null;
    if (premium) {
      if (!tier.premium || progress.prem.includes(index)) return null;
      progress.prem.push(index);
      this.give(tier.premium);
      return tier.premium;
    }
    if (progress.free.includes(index)) return null;
    progress.free.push(index);
    this.give(tier.free);
    return tier.free;
  }

  /** Ready once per local day; days missed reset nothing. */
  dailyReady(now: Moment): boolean {
    return this.record.daily.last !== dayKey(now);
  }

  /** Today's gift when it is ready, else null. */
  claimDaily(now: Moment): Reward | null {
    if (!this.dailyReady(now)) return null;
    const daily = this.record.daily;
    const index = giftIndex(daily.step);
    const gift = { gems: DAILY_GIFTS[index] };
    daily.last = dayKey(now);
    daily.step = (index + 1) % 7;
    daily.total += 1;
    this.give(gift);
    return gift;
  }
}
