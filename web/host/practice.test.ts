import { describe, expect, it } from 'vitest';
import { brokenStore, memoryStore } from './test-stores';
import {
  loadPracticeBests,
  practiceBest,
  practiceKey,
  practisable,
  PRACTICE_MAX,
  recordPractice,
} from './practice';

const KEY = practiceKey('zaqpop');
const TODAY = '2026-12-18';

describe('the practice best kept on the device', () => {
  it.each([
    ['nothing stored', null],
    ['not JSON', '{"v":1,"best":'],
    ['another version', '{"v":2,"best":{"2026-12-17/bubble":500}}'],
    ['a list', '[["2026-12-17","bubble",500]]'],
    ['best as a list', '{"v":1,"best":[500]}'],
    ['null', 'null'],
  ])('reads %s as no practice', (_what, text) => {
    const { store } = memoryStore(text === null ? {} : { [KEY]: text });
    expect(loadPracticeBests(store, 'zaqpop').size).toBe(0);
  });

  it('keeps the readable entries of a damaged record and drops the rest', () => {
    const best = {
      '2026-12-17/bubble': 4200,
      '2026-12-16/orb': 0,
      '2026-12-15/bubble': -5,
      '2026-12-14/bubble': 12.5,
      '2026-12-13/bubble': '900',
      '2026-02-30/bubble': 100,
      '2026-12-12/Bubble': 100,
      '2026-12-11/bubble/x': 100,
      '2026-12-10/bubble': 1e12,
      'x/bubble': 7,
    };
    const { store } = memoryStore({ [KEY]: JSON.stringify({ v: 1, best }) });
    expect([...loadPracticeBests(store, 'zaqpop')]).toEqual([
      ['2026-12-17/bubble', 4200],
      ['2026-12-16/orb', 0],
    ]);
    expect(practiceBest(store, 'zaqpop', '2026-12-17', 'bubble')).toBe(4200);
    expect(practiceBest(store, 'zaqpop', '2026-12-17', 'orb')).toBeNull();
  });

  it('writes only a better score, and reading never writes', () => {
    const { store, data } = memoryStore();
    expect(practiceBest(store, 'zaqpop', '2026-12-17', 'bubble')).toBeNull();
    expect(data.has(KEY)).toBe(false);
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 1500, TODAY)).toEqual({ best: 1500, isNew: true });
    const first = data.get(KEY);
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 1500, TODAY)).toEqual({ best: 1500, isNew: false });
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 900, TODAY)).toEqual({ best: 1500, isNew: false });
    expect(data.get(KEY)).toBe(first);
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 2400, TODAY)).toEqual({ best: 2400, isNew: true });
    // Another look's practice of the same day is its own.
    recordPractice(store, 'zaqpop', '2026-12-17', 'orb', 300, TODAY);
    expect(JSON.parse(data.get(KEY)!)).toEqual({ v: 1, best: { '2026-12-17/bubble': 2400, '2026-12-17/orb': 300 } });
  });

  it('replaces damaged text with the new best, but never writes over another version', () => {
    for (const text of ['garbage', '{"v":1,"best":', '[1,2]', '{"best":{"2026-12-17/bubble":5}}']) {
      const { store, data } = memoryStore({ [KEY]: text });
      recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 10, TODAY);
      expect(JSON.parse(data.get(KEY)!), text).toEqual({ v: 1, best: { '2026-12-17/bubble': 10 } });
    }
    const newer = '{"v":2,"days":[["2026-12-17","bubble",500]]}';
    const { store, data } = memoryStore({ [KEY]: newer });
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 10, TODAY)).toEqual({ best: 10, isNew: true });
    expect(data.get(KEY)).toBe(newer);
  });

  it('drops days older than a month at the next write, and stays bounded', () => {
    const best: Record<string, number> = { '2026-11-17/bubble': 1, '2026-11-16/bubble': 2, '2027-01-01/bubble': 3 };
    const { store, data } = memoryStore({ [KEY]: JSON.stringify({ v: 1, best }) });
    recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 5, TODAY);
    // 31 days back stays; 32 days back and a day after today go.
    expect(Object.keys(JSON.parse(data.get(KEY)!).best).sort()).toEqual(['2026-11-17/bubble', '2026-12-17/bubble']);

    // A record stuffed far past the bound (every day of a month in many looks) keeps the newest days.
    const many: Record<string, number> = {};
    for (let d = 1; d <= 31; d++) for (const look of ['a', 'b', 'c', 'd', 'e']) many[`2026-12-${String(d).padStart(2, '0')}/${look}`] = d;
    const big = memoryStore({ [KEY]: JSON.stringify({ v: 1, best: many }) });
    recordPractice(big.store, 'zaqpop', '2026-12-17', 'bubble', 5, '2026-12-31');
    const kept = Object.keys(JSON.parse(big.data.get(KEY)!).best);
    expect(kept.length).toBe(PRACTICE_MAX);
    expect(kept).toContain('2026-12-31/a');
    expect(kept).not.toContain('2026-12-01/a');
  });

  it('a store that refuses still answers the run as its best', () => {
    const { store } = brokenStore({ write: true });
    expect(recordPractice(store, 'zaqpop', '2026-12-17', 'bubble', 700, TODAY)).toEqual({ best: 700, isNew: true });
  });
});

describe('which days may be practised', () => {
  it.each([
    ['2026-12-17', true],
    ['2026-11-18', true],
    ['2026-11-17', false],
    ['2026-12-18', false],
    ['2026-12-19', false],
    ['2026-02-30', false],
    ['2026-12-1', false],
    ['', false],
  ])('%s on 2026-12-18: %s', (day, ok) => {
    expect(practisable(day, TODAY)).toBe(ok);
  });
});
