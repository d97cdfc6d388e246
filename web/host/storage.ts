// The persistent key-value store as the host sees it. The page hands in its local storage; tests
// hand in a map, or one that throws. Every failure is swallowed here: a read that fails is read
// as nothing, a write that fails is dropped and the caller's in-memory record stays authoritative.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The stored text, or null when there is none or the store cannot be read. */
export function readText(store: KeyValueStore, key: string): string | null {
  try {
    const text = store.getItem(key);
    return typeof text === 'string' ? text : null;
  } catch {
    return null;
  }
}

/** Stores the text; reports whether the store took it (callers are free to ignore that). */
export function writeText(store: KeyValueStore, key: string, text: string): boolean {
  try {
    store.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/**
 * The page's local storage, looked up at each call: merely touching `localStorage` throws where
 * the player has switched site data off, and that must read as an empty store, not a crash.
 */
export function pageStore(): KeyValueStore {
  return {
    getItem: (key) => globalThis.localStorage.getItem(key),
    setItem: (key, value) => globalThis.localStorage.setItem(key, value),
  };
}
