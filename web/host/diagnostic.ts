// Diagnostic mode shortens the splash and keeps the daily gift offer quiet, for testing.
import { readText } from './storage';
import type { KeyValueStore } from './storage';

export const DEBUG_KEY = 'zaqpop.debug';

/** On when the address's query mentions "debug" or the store holds "1" under the debug key. */
export function isDiagnostic(search: string, store: KeyValueStore): boolean {
  if (search.includes('debug')) return true;
  return readText(store, DEBUG_KEY) === '1';
}

/** When the splash starts to fade and when it is removed, in milliseconds after start. */
export function splashTimes(diagnostic: boolean): { fade: number; remove: number } {
  return diagnostic ? { fade: 0, remove: 50 } : { fade: 1200, remove: 1700 };
}
