// Keeping the game up to date shortly after start: on Android through the live-update plugin of
// the Capacitor runtime, on the desktop through the shell's updater, and not at all on the web
// (the page is always the newest there). The outcome is a short text kept for diagnostics.
import type { KeyValueStore } from '../host/storage';
import { readText, writeText } from '../host/storage';
import type { Fetch } from './context';
import type { Platform } from './platform';
import { androidManifestPath } from './publisher';

/**
 * A release version as the shell's updater reads it: exactly three whole numbers without leading
 * zeros ("0" itself is fine), nothing before, between or after them.
 */
function releaseVersion(text: string): [number, number, number] | null {
  const match = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)$/.exec(String(text));
  if (!match) return null;
  const parts = [Number(match[1]), Number(match[2]), Number(match[3])] as [number, number, number];
  return parts.every(Number.isSafeInteger) ? parts : null;
}

/**
 * Whether version a is newer than version b, by the same rule as the shell's updater: both must be
 * three-number release versions ("0.4" or "1.0.0-beta" is never newer), compared part by part.
 */
export function isNewerVersion(a: string, b: string): boolean {
  const pa = releaseVersion(a);
  const pb = releaseVersion(b);
  if (!pa || !pb) return false;
  for (let i = 0; i < 3; i++) {
    if (pa[i] !== pb[i]) return pa[i] > pb[i];
  }
  return false;
}

/** The Capacitor runtime as far as the check needs it. */
export interface CapacitorRuntime {
  nativePromise?: (plugin: string, method: string, args?: Record<string, unknown>) => Promise<unknown>;
  isPluginAvailable?: (name: string) => boolean;
}

/** The page's bridge module to the shell's updater. */
export interface UpdateBridge {
  /** Null (or nothing) without an update, else the update record with its `version` and `rid`. */
  check(): Promise<unknown>;
  downloadAndInstall(rid: unknown): Promise<unknown>;
}

export const UPDATER_PLUGIN = 'CapacitorUpdater';

export function triedKey(game: string): string {
  return `zaqora.update.tried.${game}`;
}

/** Holds "<version> <UTC day>" after an install of that version failed that day. */
export function skipKey(game: string): string {
  return `zaqora.update.skip.${game}`;
}

/** The UTC date as YYYY-MM-DD. */
const utcDay = (now: Date): string => now.toISOString().slice(0, 10);

export interface UpdateDeps {
  platform: Platform;
  game: string;
  title: string;
  /** The running version. */
  version: string;
  notice(text: string): void;
  /** Takes the notice down again. */
  hideNotice(): void;
  toast(text: string): void;
  /** The system clock, for the UTC day a failed version is skipped on. */
  now?: () => Date;
  store: KeyValueStore;
  fetch: Fetch;
  /** Service base (the service host's origin off the web). */
  base: string;
  /** The Capacitor runtime, when the page has one. */
  capacitor(): CapacitorRuntime | null;
  /** Loads the bridge module; only called on the desktop. */
  bridge(): Promise<UpdateBridge>;
}

type PluginCall = (method: string, args?: Record<string, unknown>) => Promise<unknown>;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function updaterPlugin(runtime: CapacitorRuntime | null): PluginCall | null {
  if (!runtime || typeof runtime.nativePromise !== 'function') return null;
  if (typeof runtime.isPluginAvailable === 'function' && !runtime.isPluginAvailable(UPDATER_PLUGIN)) return null;
  const native = runtime.nativePromise.bind(runtime);
  return (method, args = {}) => native(UPDATER_PLUGIN, method, args);
}

function bundleId(bundle: unknown): string {
  if (!isObject(bundle) || typeof bundle.id !== 'string' || bundle.id === '') {
    throw new Error('the plugin answered without a bundle id');
  }
  return bundle.id;
}

async function checkAndroid(d: UpdateDeps): Promise<string> {
  const plugin = updaterPlugin(d.capacitor());
  if (!plugin) return 'no-plugin';
  await plugin('notifyAppReady');
  const response = await d.fetch(d.base + androidManifestPath(d.game), { cache: 'no-store' });
  if (!response.ok) return 'no-manifest';
  const body: unknown = await response.json();
  const manifest = isObject(body) ? body : {};
  const version = manifest.version;
  if (typeof version !== 'string' || !isNewerVersion(version, d.version)) return 'current';

  const listed = await plugin('list').catch(() => ({ bundles: [] }));
  const bundles = isObject(listed) && Array.isArray(listed.bundles) ? listed.bundles : [];
  const ready = bundles.find((b) => isObject(b) && b.version === version && b.status !== 'error') as unknown;

  if (ready !== undefined && readText(d.store, triedKey(d.game)) !== version) {
    writeText(d.store, triedKey(d.game), version);
    await plugin('set', { id: bundleId(ready) });
    return 'switching';
  }

  let bundle = ready;
  if (bundle === undefined) {
    const url = manifest.url;
    // The bundle is code the app will run: it only comes over HTTPS.
    if (typeof url !== 'string' || !/^https:\/\//i.test(url)) throw new Error('the manifest names no HTTPS bundle address');
    const args: Record<string, unknown> = { url, version };
    if (typeof manifest.sha256 === 'string' && manifest.sha256 !== '') args.checksum = manifest.sha256;
    bundle = await plugin('download', args);
  }
  await plugin('next', { id: bundleId(bundle) });
  d.toast(`${d.title} ${version} is ready. It starts next time you open the game.`);
  return 'queued';
}

async function checkWindows(d: UpdateDeps): Promise<string> {
  const bridge = await d.bridge();
  const update = await bridge.check();
  if (!isObject(update) || update.available === false) return 'current';
  if (typeof update.version !== 'string') throw new Error('the update names no version');
  const today = utcDay((d.now ?? (() => new Date()))());
  const skipped = `${update.version} ${today}`;
  if (readText(d.store, skipKey(d.game)) === skipped) return 'skipped';
  d.notice(`Updating ${d.title} to version ${update.version}…`);
  try {
    await bridge.downloadAndInstall(update.rid);
  } catch (error) {
    // A broken release must not cover the game on every start: the player plays on, and the
    // same version is offered again from the next UTC day.
    d.hideNotice();
    d.toast(`The update did not work. ${d.title} will try again tomorrow.`);
    writeText(d.store, skipKey(d.game), skipped);
    throw error;
  }
  return 'installing';
}

function failure(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
  return `error: ${message}`;
}

/** The update check of this platform; never throws, every failure ends as "error: …". */
export async function checkForUpdate(d: UpdateDeps): Promise<string> {
  try {
    if (d.platform === 'android') return await checkAndroid(d);
    if (d.platform === 'windows') return await checkWindows(d);
    return 'web';
  } catch (error) {
    return failure(error);
  }
}
