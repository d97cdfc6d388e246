import { describe, expect, it } from 'vitest';
import { resolveLook, saveKey } from './config';
import { BOOSTERS } from './game-texts';
import { MAX_TOP, defaultSave, loadSave, parseSave, writeSave } from './save';
import { brokenStore, memoryStore } from './test-stores';
import type { Booster } from './types';

const module = { boosters: BOOSTERS };
const KEY = 'zaqpop.save.v1';
const fresh = () => defaultSave(BOOSTERS);

describe('a new player', () => {
  it('starts at level 1 with no stars, 3 bombs, 2 rainbows, sound and music on', () => {
    const { store, writes } = memoryStore();
    const record = loadSave(store, KEY, module);
    expect(record).toEqual({
      v: 1,
      top: 1,
      stars: '',
      best: {},
      boost: { bomb: 3, rainbow: 2 },
      daily: { last: '', streak: 0, best: 0, bestDay: '' },
      settings: { sound: true, music: true },
      games: 0,
    });
    expect(writes()).toBe(0);
  });
});

describe('loading a stored record', () => {
  it.each([
    ['empty text', ''],
    ['JSON null', 'null'],
    ['false', 'false'],
    ['zero', '0'],
    ['unparsable text', '{"top": 7,'],
    ['a number', '42'],
    ['a text', '"top"'],
    ['a list', '[5, "111"]'],
  ])('%s gives the defaults', (_title, text) => {
    const { store, data, writes } = memoryStore({ [KEY]: text });
    expect(loadSave(store, KEY, module)).toEqual(fresh());
    // The bad text stays until the next write replaces it.
    expect(data.get(KEY)).toBe(text);
    expect(writes()).toBe(0);
  });

  it('a store that cannot be read gives the defaults', () => {
    const { store } = brokenStore({ read: true }, { [KEY]: JSON.stringify({ top: 9 }) });
    expect(loadSave(store, KEY, module)).toEqual(fresh());
  });

  it('merges daily, settings and boost entry by entry over the defaults', () => {
    const stored = {
      v: 1,
      top: 12,
      stars: '3321',
      best: { '1': 2100, '4': 5300 },
      boost: { bomb: 0 },
      daily: { last: '2025-03-02', streak: 4 },
      games: 30,
      note: 'kept',
    };
    const record = parseSave(JSON.stringify(stored), BOOSTERS);
    expect(record).toEqual({
      ...stored,
      boost: { bomb: 0, rainbow: 2 },
      daily: { last: '2025-03-02', streak: 4, best: 0, bestDay: '' },
      settings: { sound: true, music: true },
    });
  });

  it('loads a damaged text holding the keys "__proto__" or "constructor" without a throw, and keeps the rest', () => {
    for (const text of [
      '{"__proto__":{}}',
      '{"__proto__":{"top":9},"top":3,"daily":{"__proto__":{"streak":5}},"settings":{"__proto__":null}}',
      '{"constructor":1,"daily":{"constructor":"x"},"top":3}',
    ]) {
      const record = parseSave(text, BOOSTERS);
      expect(Object.getPrototypeOf(record), text).toBe(Object.prototype);
      expect(Object.getPrototypeOf(record.daily), text).toBe(Object.prototype);
      expect(Object.getPrototypeOf(record.settings), text).toBe(Object.prototype);
      expect(record.top, text).toBe(text === '{"__proto__":{}}' ? 1 : 3);
      expect(record.daily.streak, text).toBe(0);
    }
  });

  it('keeps a switched-off setting and fills the missing one', () => {
    expect(parseSave('{"settings":{"music":false}}', BOOSTERS).settings).toEqual({ sound: true, music: false });
  });

  it('starts a booster added to the game later at its start count', () => {
    const more: Booster[] = [...BOOSTERS, { id: 'laser', icon: '⚡', start: 1, every: 7 }];
    expect(parseSave('{"boost":{"bomb":5,"rainbow":0}}', more).boost).toEqual({ bomb: 5, rainbow: 0, laser: 1 });
  });

  it('keeps the default for a damaged field and every well-formed field as stored', () => {
    const damaged = {
      top: 'eleven',
      stars: 7,
      best: { '3': 'lots', '5': 900 },
      boost: { bomb: null, rainbow: 4 },
      daily: 'yesterday',
      settings: { sound: 'yes', music: false },
      games: 12,
    };
    const record = parseSave(JSON.stringify(damaged), BOOSTERS);
    expect(record).toEqual({
      ...fresh(),
      best: { '5': 900 },
      boost: { bomb: 3, rainbow: 4 },
      settings: { sound: true, music: false },
      games: 12,
    });
  });
});

describe('numbers out of range keep their defaults, each field alone', () => {
  it.each([
    ['top of 1e308', { top: 1e308 }, { top: 1 }],
    ['top beyond what the map shows', { top: MAX_TOP + 1 }, { top: 1 }],
    ['the highest top the map shows', { top: MAX_TOP }, { top: MAX_TOP }],
    ['a fractional top', { top: 4.5 }, { top: 1 }],
    ['top 0', { top: 0 }, { top: 1 }],
    ['star digits above 3', { stars: '3041' }, { stars: '' }],
    ['a negative booster count', { boost: { bomb: -2, rainbow: 5 } }, { boost: { bomb: 3, rainbow: 5 } }],
    ['a fractional booster count', { boost: { bomb: 1.5 } }, { boost: { bomb: 3, rainbow: 2 } }],
    ['a negative best score', { best: { '2': -10, '3': 700 } }, { best: { '3': 700 } }],
    ['a negative streak and a fractional daily best', { daily: { streak: -1, best: 2.5, last: '2026-01-01' } }, { daily: { last: '2026-01-01', streak: 0, best: 0, bestDay: '' } }],
    ['a negative games count', { games: -4, top: 7 }, { games: 0, top: 7 }],
  ])('%s', (_name, stored, expected) => {
    expect(parseSave(JSON.stringify(stored), BOOSTERS)).toEqual({ ...fresh(), ...expected });
  });
});

describe('writing the record', () => {
  it('stores the whole record as JSON under the key, and loads back the same', () => {
    const { store, data } = memoryStore();
    const record = loadSave(store, KEY, module);
    record.top = 5;
    record.stars = '3201';
    record.boost.bomb = 2;
    record.games = 9;
    writeSave(store, KEY, record);
    expect(JSON.parse(data.get(KEY)!)).toEqual(record);
    expect(loadSave(store, KEY, module)).toEqual(record);
  });

  it('a store that cannot be written is ignored and the record in memory stays as it was', () => {
    const { store, data } = brokenStore({ write: true }, { [KEY]: '{"top":4}' });
    const record = loadSave(store, KEY, module);
    record.top = 5;
    expect(() => writeSave(store, KEY, record)).not.toThrow();
    expect(record.top).toBe(5);
    expect(data.get(KEY)).toBe('{"top":4}');
  });

  it('each look keeps its own progress: switching from pop to bubble and back', () => {
    const { store } = memoryStore();
    const open = (look: string) => {
      store.setItem('zaqpop.variant', look);
      const key = saveKey(resolveLook(store));
      return { key, record: loadSave(store, key, module) };
    };

    const pop = open('pop');
    Object.assign(pop.record, { top: 8, stars: '333' });
    pop.record.boost.rainbow = 0;
    pop.record.daily.streak = 3;
    pop.record.settings.music = false;
    writeSave(store, pop.key, pop.record);

    const gems = open('bubble');
    expect(gems.key).toBe('zaqpop.save.v1');
    expect(gems.record).toEqual(fresh());
    gems.record.top = 2;
    writeSave(store, gems.key, gems.record);

    const popAgain = open('pop');
    expect(popAgain.key).toBe('zaqpop.pop.save.v1');
    expect(popAgain.record).toMatchObject({ top: 8, stars: '333', boost: { bomb: 3, rainbow: 0 } });
    expect(popAgain.record.daily.streak).toBe(3);
    expect(popAgain.record.settings).toEqual({ sound: true, music: false });
    expect(open('bubble').record.top).toBe(2);
  });
});
