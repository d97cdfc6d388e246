// Which of the three platforms the page runs on, and where the publisher's services are reached
// from there. The page's address and globals are passed in; by default they are this page's.
import { PUBLISHER, type Publisher } from './publisher';

export type Platform = 'windows' | 'android' | 'web';

/** The global under which the desktop shell puts its bridge object before the script runs. */
export const SHELL_BRIDGE_GLOBAL = '__ZAQPOP__';

/**
 * Host names of the desktop shell's local origin (zaqpop://zaqpop.localhost). The bridge object
 * is the first sign of the desktop; the host name also holds before the bridge is injected.
 */
export const SHELL_LOCAL_HOSTS: readonly string[] = ['zaqpop.localhost'];

/** The shell's bridge: a command name and an argument record in, the result asynchronously out. */
export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

export interface PageAddress {
  hostname: string;
  protocol: string;
  port: string;
}

export interface PlatformInputs {
  /** The page's address; only host name, scheme and port matter. */
  location?: PageAddress;
  /** The page's global object (window). */
  globals?: object;
  /** Host names of the shell's local origin. */
  shellHosts?: readonly string[];
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  (typeof value === 'object' || typeof value === 'function') && value !== null;

function globalsOf(inputs: PlatformInputs): Record<string, unknown> {
  const globals = inputs.globals ?? globalThis;
  return globals as Record<string, unknown>;
}

function locationOf(inputs: PlatformInputs): PageAddress | undefined {
  if (inputs.location) return inputs.location;
  const location = globalsOf(inputs).location;
  return isObject(location) ? (location as unknown as PageAddress) : undefined;
}

/** The shell's bridge object when the page has one with an invoke function, else null. */
export function shellBridge(globals: object = globalThis): ShellBridge | null {
  const bridge = (globals as Record<string, unknown>)[SHELL_BRIDGE_GLOBAL];
  return isObject(bridge) && typeof bridge.invoke === 'function' ? (bridge as unknown as ShellBridge) : null;
}

function capacitorIsNative(globals: Record<string, unknown>): boolean {
  const capacitor = globals.Capacitor;
  if (!isObject(capacitor)) return false;
  try {
    if (typeof capacitor.isNativePlatform === 'function') return capacitor.isNativePlatform() === true;
  } catch {
    return false;
  }
  return capacitor.isNative === true;
}

export function detectPlatform(inputs: PlatformInputs = {}): Platform {
  const globals = globalsOf(inputs);
  const location = locationOf(inputs);
  const host = location?.hostname ?? '';
  const shellHosts = inputs.shellHosts ?? SHELL_LOCAL_HOSTS;
  if (shellBridge(globals) || (host !== '' && shellHosts.includes(host))) return 'windows';
  if (capacitorIsNative(globals)) return 'android';
  // The Android wrapper serves the page from https://localhost with no port.
  if (host === 'localhost' && location?.protocol === 'https:' && !location.port) return 'android';
  return 'web';
}

/**
 * What service paths are prefixed with: nothing on the web, where the publisher serves the game
 * from its service host, and the service host's origin on the desktop and Android.
 */
export function serviceBase(platform: Platform = detectPlatform(), publisher: Publisher = PUBLISHER): string {
  return platform === 'web' ? '' : publisher.serviceOrigin;
}
