// The player key: a random id made on the device (or issued by the service) under which the
// player's gems, looks, season progress and daily gift are kept on the publisher's service, its
// display and typed forms, the device id, and the flag that turns syncing on. The store and the
// random source are handed in so that tests can fake both.
import type { KeyValueStore } from '../host/storage';
import { writeText } from '../host/storage';

/** Crockford's base-32 symbols in lower case: digits and letters without i, l, o and u. */
export const KEY_ALPHABET = '0123456789abcdefghjkmnpqrstvwxyz';

export const PLAYER_KEY = 'zaqora.player';
export const KEY_ON_KEY = 'zaqora.keyon';
export const DEVICE_KEY = 'zaqora.device';

/** Bytes from a cryptographically strong source; null when the system offers none. */
export type RandomBytes = (count: number) => Uint8Array | null;

const MADE_ID = /^zk_[0-9abcdefghjkmnpqrstvwxyz]{20}$/;
const ISSUED_ID = /^zp_[a-z0-9]{24}$/;
const DEVICE_ID = /^[a-z0-9]{12}$/;

export function isPlayerId(value: unknown): value is string {
  return typeof value === 'string' && (MADE_ID.test(value) || ISSUED_ID.test(value));
}

/** The page's crypto.getRandomValues, or a source that yields null when there is none. */
export function systemRandom(win: { crypto?: Crypto } = globalThis): RandomBytes {
  return (count) => {
    try {
      const crypto = win.crypto;
      if (!crypto || typeof crypto.getRandomValues !== 'function') return null;
      return crypto.getRandomValues(new Uint8Array(count));
    } catch {
      return null;
    }
  };
}

/** `count` key symbols, one per random byte (byte modulo 32); null without a random source. */
function randomSymbols(random: RandomBytes, count: number): string | null {
  const bytes = random(count);
  if (!bytes || bytes.length < count) return null;
  let text = '';
  for (let i = 0; i < count; i++) text += KEY_ALPHABET[bytes[i] % 32];
  return text;
}

/**
 * The stored text, `null` when absent, or `undefined` when the store cannot be read. Unlike
 * readText this tells a failing store from an empty one: an id must never be made anew (and
 * written over the player's own) just because the store refused one read.
 */
function readStored(store: KeyValueStore, key: string): string | null | undefined {
  try {
    const text = store.getItem(key);
    return typeof text === 'string' ? text : null;
  } catch {
    return undefined;
  }
}

/** A stored value when it passes `valid`, else a new one made, stored and returned. */
function storedOrMade(store: KeyValueStore, key: string, valid: (v: string) => boolean, make: () => string | null): string {
  const stored = readStored(store, key);
  if (stored === undefined) return '';
  if (stored !== null && valid(stored)) return stored;
  const made = make();
  if (made === null || !writeText(store, key, made)) return '';
  return made;
}

/** This device's player id, made on first need; empty text when the store or the random source fails. */
export function playerId(store: KeyValueStore, random: RandomBytes): string {
  return storedOrMade(store, PLAYER_KEY, isPlayerId, () => {
    const symbols = randomSymbols(random, 20);
    return symbols === null ? null : `zk_${symbols}`;
  });
}

/** This device's id, made once; empty text when the store or the random source fails. */
export function deviceId(store: KeyValueStore, random: RandomBytes): string {
  return storedOrMade(store, DEVICE_KEY, (v) => DEVICE_ID.test(v), () => randomSymbols(random, 12));
}

/** "ZAQ-" and the id's symbols in upper case, in groups of five (made ids) or six (issued ids). */
export function displayKey(id: string): string {
  const symbols = id.slice(3).toUpperCase();
  const size = symbols.length === 24 ? 6 : 5;
  const groups: string[] = [];
  for (let i = 0; i < symbols.length; i += size) groups.push(symbols.slice(i, i + size));
  return `ZAQ-${groups.join('-')}`;
}

/**
 * The player id a typed key stands for, or null. Case, spaces, dashes, dots and underscores do
 * not matter, and the letters O, I, L and U read as the symbols they are mistaken for.
 */
export function parseKey(typed: string): string | null {
  const cleaned = typed
    .toLowerCase()
    .replace(/^\s*zaq/, '')
    .replace(/[\s\-_.]/g, '')
    .replace(/o/g, '0')
    .replace(/[il]/g, '1')
    .replace(/u/g, 'v');
  if (/^[0-9abcdefghjkmnpqrstvwxyz]{20}$/.test(cleaned)) return `zk_${cleaned}`;
  if (/^[a-z0-9]{24}$/.test(cleaned)) return `zp_${cleaned}`;
  return null;
}

export function keyOn(store: KeyValueStore): boolean {
  return readStored(store, KEY_ON_KEY) === '1';
}

export function setKeyOn(store: KeyValueStore): void {
  writeText(store, KEY_ON_KEY, '1');
}

/** This device now carries the id (a joined key), and syncs under it. */
export function setPlayer(store: KeyValueStore, id: string): void {
  writeText(store, PLAYER_KEY, id);
  setKeyOn(store);
}
