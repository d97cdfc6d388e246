// Cloud sync of the wallet under the player key: the request, the reading of the service's
// answer (every field is outside input and is checked before it touches the wallet), the merge,
// the signature that tells whether anything changed since the last accepted sync, when syncs
// run, and the key tab's buttons.
import type { KeyValueStore } from '../host/storage';
import type { Fetch, PanelId, ShopTab } from './context';
import { deviceId, displayKey, keyOn, parseKey, playerId, setKeyOn, setPlayer, type RandomBytes } from './key';
import { SYNC_PATH } from './publisher';
import { TIER_BASE } from './track';
import type { DailyState, SeasonProgress, Wallet, WalletRecord } from './wallet';

/** What is sent to the service, in this field order. */
export type SyncRequest = {
  game: string;
  delta: number;
  seq: number;
  inv: string[];
  seasons: Record<string, SeasonProgress>;
  daily: DailyState;
  join: boolean;
  player: string;
  device: string;
};

/** The service's answer once checked: only well-formed values are left. */
export type SyncAnswer = {
  gems: number;
  inv: string[];
  seasons: Record<string, SeasonProgress>;
  /** Null when the answer carries no usable daily state (the local one then stays). */
  daily: DailyState | null;
  /** This device's last applied `seq` for the player, when the service tells it. */
  seq: number | null;
  /** True when the service had already applied a later `seq` of this device: nothing was counted. */
  stale: boolean;
};

/** `ok`; `unknown` (the service does not know the id); `offline` (no answer, no key, or busy). */
export type SyncOutcome = 'ok' | 'unknown' | 'offline';

export type PostSync = (request: SyncRequest, keepalive: boolean) => Promise<SyncAnswer | 'unknown' | null>;

/** Gem counts stay exact integers whatever the service sends. */
const GEM_LIMIT = Number.MAX_SAFE_INTEGER;
const TIER_COUNT = TIER_BASE.length;
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const SEASON_KEY = /^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$/;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const clampInt = (value: number, low: number, high: number): number => Math.trunc(Math.min(high, Math.max(low, value)));

function tierIndexes(value: unknown): number[] {
  if (!Array.isArray(value)) return [];
  const list: number[] = [];
  for (const i of value) {
    if (Number.isInteger(i) && i >= 0 && i < TIER_COUNT && !list.includes(i)) list.push(i);
  }
  return list;
}

function seasonsOf(value: unknown): Record<string, SeasonProgress> {
  const seasons: Record<string, SeasonProgress> = {};
  if (!isPlainObject(value)) return seasons;
  for (const key of Object.keys(value)) {
    const got = value[key];
    // `__proto__` would reach the prototype of the wallet's map rather than a season.
    if (!SEASON_KEY.test(key) || key === '__proto__' || !isPlainObject(got)) continue;
    const pts = typeof got.pts === 'number' && Number.isFinite(got.pts) ? clampInt(got.pts, 0, GEM_LIMIT) : 0;
    Object.defineProperty(seasons, key, {
      value: { pts, free: tierIndexes(got.free), prem: tierIndexes(got.prem) },
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return seasons;
}

function dailyOf(value: unknown): DailyState | null {
  if (!isPlainObject(value) || typeof value.last !== 'string' || !DAY_KEY.test(value.last)) return null;
  const whole = (n: unknown, high: number) => (typeof n === 'number' && Number.isFinite(n) ? clampInt(n, 0, high) : 0);
  return { last: value.last, step: whole(value.step, 6), total: whole(value.total, GEM_LIMIT) };
}

/**
 * The answer as far as it can be trusted, or null when it is no answer at all (not an object, or
 * no numeric balance). Wrong types count as missing; numbers are made whole and kept in range.
 */
export function readAnswer(body: unknown): SyncAnswer | null {
  if (!isPlainObject(body) || typeof body.gems !== 'number' || !Number.isFinite(body.gems)) return null;
  return {
    gems: clampInt(body.gems, -GEM_LIMIT, GEM_LIMIT),
    inv: Array.isArray(body.inv) ? body.inv.filter((id): id is string => typeof id === 'string') : [],
    seasons: seasonsOf(body.seasons),
    daily: dailyOf(body.daily),
    seq: Number.isSafeInteger(body.seq) && (body.seq as number) >= 0 ? (body.seq as number) : null,
    stale: body.stale === true,
  };
}

/** Sends one sync request; 404 is `unknown`, any other failure null (no connection). */
export async function postSync(
  fetch: Fetch,
  base: string,
  request: SyncRequest,
  keepalive: boolean,
): Promise<SyncAnswer | 'unknown' | null> {
  try {
    const response = await fetch(base + SYNC_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
      keepalive,
    });
    if (response.status === 404) return 'unknown';
    if (!response.ok) return null;
    return readAnswer(await response.json());
  } catch {
    return null;
  }
}

/**
 * What a sync sends as `delta` and `seq`: an ordinary sync carries the gems changed since the
 * last accepted one; the first sync of a device and a join carry every gem held here.
 */
export function syncFigures(record: WalletRecord, join: boolean): { delta: number; seq: number } {
  return {
    delta: record.synced && !join ? record.pend : record.gems,
    seq: (join ? 0 : record.seq) + 1,
  };
}

export function signature(record: WalletRecord): string {
  return `${record.pend}|${record.inv.length}|${JSON.stringify(record.seasons)}|${record.daily.last}`;
}

export function isDirty(record: WalletRecord, lastSig: string): boolean {
  return !record.synced || signature(record) !== lastSig;
}

/**
 * Merges an accepted answer into the wallet (not saved here). `sentPend` is what `pend` held
 * when the request left: only that is settled, so gems gained or spent while the request was
 * under way stay pending for the next sync. (Settling the sent `delta` instead would be the same
 * for an ordinary sync, but after a join, which sends every gem, it would drop the gems that an
 * earlier sync had already settled.)
 */
export function mergeAnswer(
  wallet: Wallet,
  answer: SyncAnswer,
  sentPend: number,
  seq: number,
  known: (id: string) => boolean,
): void {
  const record = wallet.record;
  record.pend -= sentPend;
  record.gems = clampInt(answer.gems + record.pend, 0, GEM_LIMIT);
  record.synced = true;
  record.seq = seq;
  for (const id of answer.inv) {
    if (!record.inv.includes(id) && known(id)) record.inv.push(id);
  }
  for (const key of Object.keys(answer.seasons)) {
    const got = answer.seasons[key];
    const local = wallet.season(key);
    local.pts = Math.max(local.pts, got.pts);
    for (const i of got.free) if (!local.free.includes(i)) local.free.push(i);
    for (const i of got.prem) if (!local.prem.includes(i)) local.prem.push(i);
  }
  if (answer.daily && answer.daily.last > record.daily.last) record.daily = { ...answer.daily };
}

export interface SyncDeps {
  game: string;
  wallet: Wallet;
  store: KeyValueStore;
  random: RandomBytes;
  post: PostSync;
  /** Whether the catalogue has a look with this id. */
  known(id: string): boolean;
  /** Hands the host the looks in use again. */
  restoreLooks(): void;
  /** Re-renders the open services panel, if any. */
  rerender(): void;
}

/** One sync at a time, and the signature of the last accepted one. */
export class CloudSync {
  private running = false;
  /** Signature of the wallet after the last accepted sync; empty before the first. */
  lastSig = '';

  constructor(private readonly deps: SyncDeps) {}

  isRunning(): boolean {
    return this.running;
  }

  dirty(): boolean {
    return isDirty(this.deps.wallet.record, this.lastSig);
  }

  async sync(options: { join?: string; keepalive?: boolean } = {}): Promise<SyncOutcome> {
    const d = this.deps;
    const join = options.join ?? null;
    if (this.running || (join === null && !keyOn(d.store))) return 'offline';
    this.running = true;
    try {
      const record = d.wallet.record;
      const player = join ?? playerId(d.store, d.random);
      if (!player) return 'offline';
      const { delta, seq: firstSeq } = syncFigures(record, join !== null);
      const sentPend = record.pend;
      const request: SyncRequest = {
        game: d.game,
        delta,
        seq: firstSeq,
        inv: [...record.inv],
        seasons: JSON.parse(JSON.stringify(record.seasons)) as Record<string, SeasonProgress>,
        daily: { ...record.daily },
        join: join !== null,
        player,
        device: deviceId(d.store, d.random),
      };
      const keepalive = options.keepalive === true;
      let answer = await d.post(request, keepalive);
      // The service had already counted a later seq of this device under that player (it left the
      // key and came back): nothing was counted, so the same request goes once more above it.
      if (answer !== null && answer !== 'unknown' && answer.stale && answer.seq !== null && answer.seq >= request.seq) {
        request.seq = answer.seq + 1;
        answer = await d.post(request, keepalive);
      }
      if (answer === 'unknown') return 'unknown';
      if (answer === null) return 'offline';
      if (answer.stale) {
        // Still not counted: keep every pending gem and carry on above where the device stands.
        if (join === null && answer.seq !== null && answer.seq > record.seq) {
          record.seq = answer.seq;
          d.wallet.save();
        }
        return 'offline';
      }
      const seq = request.seq;
      if (join !== null) setPlayer(d.store, join);
      mergeAnswer(d.wallet, answer, sentPend, seq, d.known);
      d.wallet.save();
      this.lastSig = signature(d.wallet.record);
      quietly(d.restoreLooks);
      quietly(d.rerender);
      return 'ok';
    } catch {
      return 'offline';
    } finally {
      this.running = false;
    }
  }
}

/** The wallet is already merged and saved: a failing redraw must not report the sync as failed. */
function quietly(run: () => void): void {
  try {
    run();
  } catch {
    // The next render shows the merged wallet.
  }
}

export const FIRST_SYNC_MS = 1200;

/** Syncs 1.2 s after start when the key is on, and when the page is hidden with changes unsent. */
export function armSync(win: Window, cloud: CloudSync, store: KeyValueStore): void {
  if (keyOn(store)) win.setTimeout(() => void cloud.sync(), FIRST_SYNC_MS);
  const doc = win.document;
  doc.addEventListener('visibilitychange', () => {
    if (doc.visibilityState === 'hidden' && keyOn(store) && cloud.dirty()) void cloud.sync({ keepalive: true });
  });
}

export const TOASTS = {
  copied: 'Key copied. Keep it somewhere safe.',
  selected: 'Key selected: copy it with your device.',
  notAKey: 'That does not look like a zaqora key. It starts with ZAQ-.',
  sameKey: "That is already this device's key.",
  checking: 'Checking your key…',
  notFound: 'That key was not found. Check it and try again.',
  offline: 'No connection right now. Try again in a moment.',
  welcome: 'Welcome back! Your things from that key are here.',
} as const;

export interface KeyTabDeps {
  cloud: CloudSync;
  store: KeyValueStore;
  random: RandomBytes;
  doc: Document;
  /** The system clipboard, or null where the page has none. */
  clipboard(): Pick<Clipboard, 'writeText'> | null;
  toast(text: string): void;
  open(panel: PanelId): void;
  setShopTab(tab: ShopTab): void;
}

/** "Get my zaqora key": the key is on from now; the shop shows it, and again once synced. */
export function makeKey(d: KeyTabDeps): Promise<SyncOutcome> {
  setKeyOn(d.store);
  d.open('shop');
  return d.cloud.sync().then((outcome) => {
    d.open('shop');
    return outcome;
  });
}

/** Selects the shown key so the player can copy it by hand. */
export function selectKey(d: KeyTabDeps): void {
  const text = d.doc.getElementById('zq-keytext');
  const selection = d.doc.getSelection();
  if (!text || !text.isConnected || !selection) return;
  const range = d.doc.createRange();
  range.selectNodeContents(text);
  selection.removeAllRanges();
  selection.addRange(range);
  d.toast(TOASTS.selected);
}

export async function copyKey(d: KeyTabDeps): Promise<void> {
  const id = playerId(d.store, d.random);
  if (!id) return;
  const clipboard = d.clipboard();
  if (!clipboard) return selectKey(d);
  try {
    await clipboard.writeText(displayKey(id));
    d.toast(TOASTS.copied);
  } catch {
    selectKey(d);
  }
}

/** "Use my key" (or Enter in the key field): joins this device to the typed key. */
export async function useKey(d: KeyTabDeps): Promise<SyncOutcome | null> {
  const field = d.doc.getElementById('zq-keyin') as HTMLInputElement | null;
  if (!field || !field.isConnected) return null;
  const id = parseKey(String(field.value ?? ''));
  if (!id) {
    d.toast(TOASTS.notAKey);
    return null;
  }
  if (keyOn(d.store) && id === playerId(d.store, d.random)) {
    d.toast(TOASTS.sameKey);
    return null;
  }
  d.toast(TOASTS.checking);
  const outcome = await d.cloud.sync({ join: id });
  if (outcome === 'unknown') d.toast(TOASTS.notFound);
  else if (outcome === 'offline') d.toast(TOASTS.offline);
  else {
    d.toast(TOASTS.welcome);
    d.setShopTab('key');
    d.open('shop');
  }
  return outcome;
}
