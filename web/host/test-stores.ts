// Stand-in key-value stores for the host's unit tests.
import type { KeyValueStore } from './storage';

/** A working store over a map; `writes` counts every setItem. */
export function memoryStore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  let writes = 0;
  const store: KeyValueStore = {
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => {
      writes++;
      data.set(key, value);
    },
  };
  return { store, data, writes: () => writes };
}

/** A store whose reads, writes or both throw, as a disabled or full local storage does. */
export function brokenStore(fails: { read?: boolean; write?: boolean }, initial: Record<string, string> = {}) {
  const inner = memoryStore(initial);
  const store: KeyValueStore = {
    getItem: (key) => {
      if (fails.read) throw new DOMException('denied', 'SecurityError');
      return inner.store.getItem(key);
    },
    setItem: (key, value) => {
      if (fails.write) throw new DOMException('full', 'QuotaExceededError');
      inner.store.setItem(key, value);
    },
  };
  return { store, data: inner.data };
}
