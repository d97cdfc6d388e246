import { describe, expect, it } from 'vitest';
import { brokenStore, memoryStore } from '../host/test-stores';
import { deviceId, displayKey, isPlayerId, keyOn, parseKey, playerId, setPlayer, type RandomBytes } from './key';

/** Bytes 0, 1, 2, … so that the made symbols walk the alphabet (and wrap at 32). */
const counting: RandomBytes = (n) => Uint8Array.from({ length: n }, (_, i) => i + 30);
const noRandom: RandomBytes = () => null;

const MADE = 'zk_0123456789abcdefghjk';
const ISSUED = 'zp_abcdef234567mnpqrs89vwxy';

describe('making ids', () => {
  it('makes a zk_ id from 20 random bytes, each taken modulo 32, and keeps it', () => {
    const { store, data } = memoryStore();
    const id = playerId(store, counting);
    // bytes 30, 31, 32, 33 … map to symbols 30, 31, 0, 1 …
    expect(id).toBe('zk_yz0123456789abcdefgh');
    expect(data.get('zaqora.player')).toBe(id);
    expect(playerId(store, () => new Uint8Array(20))).toBe(id);
  });

  it('keeps a stored id of either form and replaces anything else', () => {
    for (const stored of [MADE, ISSUED]) expect(playerId(memoryStore({ 'zaqora.player': stored }).store, noRandom)).toBe(stored);
    for (const stored of ['zk_short', 'ZK_0123456789ABCDEFGHJ', 'zk_0123456789abcdefghjl', 'zp_abc']) {
      expect(playerId(memoryStore({ 'zaqora.player': stored }).store, counting)).toMatch(/^zk_[0-9a-z]{20}$/);
    }
  });

  it('gives the empty id when the store or the random source fails, and never overwrites a stored id', () => {
    expect(playerId(brokenStore({ read: true }).store, counting)).toBe('');
    const unreadable = brokenStore({ read: true }, { 'zaqora.player': MADE });
    playerId(unreadable.store, counting);
    expect(unreadable.data.get('zaqora.player')).toBe(MADE);
    expect(playerId(brokenStore({ write: true }).store, counting)).toBe('');
    expect(playerId(memoryStore().store, noRandom)).toBe('');
    expect(deviceId(brokenStore({ write: true }).store, counting)).toBe('');
  });

  it('makes a 12-symbol device id once and replaces a malformed one', () => {
    const { store } = memoryStore({ 'zaqora.device': 'BAD-ID' });
    const id = deviceId(store, counting);
    expect(id).toBe('yz0123456789');
    expect(deviceId(store, noRandom)).toBe(id);
  });

  it('setPlayer stores the joined id and turns the key on', () => {
    const { store } = memoryStore({ 'zaqora.player': MADE });
    expect(keyOn(store)).toBe(false);
    setPlayer(store, ISSUED);
    expect(playerId(store, noRandom)).toBe(ISSUED);
    expect(keyOn(store)).toBe(true);
  });
});

describe('display form', () => {
  it.each([
    [MADE, 'ZAQ-01234-56789-ABCDE-FGHJK'],
    [ISSUED, 'ZAQ-ABCDEF-234567-MNPQRS-89VWXY'],
  ])('%s shows as %s', (id, shown) => {
    expect(displayKey(id)).toBe(shown);
  });
});

describe('parseKey', () => {
  it.each([
    ['the display form', 'ZAQ-01234-56789-ABCDE-FGHJK', MADE],
    ['lower case', 'zaq-01234-56789-abcde-fghjk', MADE],
    ['spaces instead of dashes', '  zaq 01234 56789 abcde fghjk ', MADE],
    ['dots and underscores', 'ZAQ.01234_56789.ABCDE_FGHJK', MADE],
    ['no prefix', '0123456789ABCDEFGHJK', MADE],
    ['O for 0 and I for 1', 'ZAQ-OI234-56789-ABCDE-FGHJK', MADE],
    ['L for 1', 'zaq-0l234-56789-abcde-fghjk', MADE],
    ['U for V', 'ZAQ-01234-56789-ABCDE-FGHJU', 'zk_0123456789abcdefghjv'],
    ['19 symbols', 'ZAQ-01234-56789-ABCDE-FGHJ', null],
    ['21 symbols', 'ZAQ-01234-56789-ABCDE-FGHJK-M', null],
    ['a stray character', 'ZAQ-01234-56789-ABCDE-FGHJ#', null],
    ['20 symbols and a stray character', 'ZAQ-01234-56789-ABCDE-FGHJK!', null],
    ['an issued id in its display form', 'ZAQ-ABCDEF-234567-MNPQRS-89VWXY', ISSUED],
    ['an issued id in lower case with spaces', 'zaq abcdef 234567 mnpqrs 89vwxy', ISSUED],
    ['empty', '', null],
  ])('%s', (_name, typed, id) => {
    expect(parseKey(typed)).toBe(id);
  });

  it('reads back every made id from its display form, typed sloppily', () => {
    const { store } = memoryStore();
    const id = playerId(store, (n) => Uint8Array.from({ length: n }, (_, i) => (i * 37 + 11) & 255));
    expect(isPlayerId(id)).toBe(true);
    const sloppy = displayKey(id).toLowerCase().replace(/-/g, ' ').replace(/0/g, 'o').replace(/1/g, 'l');
    expect(parseKey(sloppy)).toBe(id);
  });
});
