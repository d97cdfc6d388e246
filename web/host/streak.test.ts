import { describe, expect, it } from 'vitest';
import { dayBefore, dayKey, recordDailyWin } from './streak';
import type { DailyProgress } from './types';

const daily = (d: Partial<DailyProgress>): DailyProgress => ({ last: '', streak: 0, best: 0, bestDay: '', ...d });

describe('day keys', () => {
  it('writes the local date with padded month and day', () => {
    expect(dayKey(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
  });

  it.each([
    ['2025-03-01', '2025-02-28'],
    ['2024-03-01', '2024-02-29'],
    ['2025-01-01', '2024-12-31'],
    ['2025-03-31', '2025-03-30'],
    ['2025-10-27', '2025-10-26'],
  ])('the day before %s is %s', (key, before) => {
    expect(dayBefore(key)).toBe(before);
  });
});

describe('the daily streak', () => {
  it('grows when yesterday was won, and a second win today keeps it', () => {
    const first = recordDailyWin(daily({ last: '2025-06-09', streak: 4, best: 900, bestDay: '2025-06-09' }), '2025-06-10', 1200);
    expect(first).toEqual({ last: '2025-06-10', streak: 5, best: 1200, bestDay: '2025-06-10' });
    const again = recordDailyWin(first, '2025-06-10', 1500);
    expect(again).toEqual({ last: '2025-06-10', streak: 5, best: 1500, bestDay: '2025-06-10' });
    expect(recordDailyWin(again, '2025-06-10', 700).best).toBe(1500);
  });

  it.each([
    ['two days ago', '2025-06-08'],
    ['never', ''],
  ])('starts again at 1 when the last win was %s', (_what, last) => {
    expect(recordDailyWin(daily({ last, streak: 7 }), '2025-06-10', 300).streak).toBe(1);
  });

  it('counts a level started before midnight and won after it for the new day', () => {
    // The day key is taken when the win is booked, not when the level started.
    const won = recordDailyWin(daily({ last: '2025-06-09', streak: 2 }), dayKey(new Date(2025, 5, 10, 0, 1)), 10);
    expect(won).toMatchObject({ last: '2025-06-10', streak: 3 });
  });
});
