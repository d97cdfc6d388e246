// The daily level's streak: days in a row with a won daily level, counted in local days.
import type { DailyProgress } from './types';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of `date` as YYYY-MM-DD. */
export function dayKey(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** The day key of the local calendar day before `key`. */
export function dayBefore(key: string): string {
  const [y, m, d] = key.split('-').map(Number);
  // Noon keeps a daylight-saving shift from moving the result into another day.
  return dayKey(new Date(y, m - 1, d - 1, 12));
}

/**
 * The daily record after a daily win with `score` on `today`. The first win of a day extends
 * the streak when the last win was the day before, and starts it again otherwise; later wins the
 * same day only raise the day's best.
 */
export function recordDailyWin(daily: DailyProgress, today: string, score: number): DailyProgress {
  const next = { ...daily };
  if (next.last !== today) {
    next.streak = next.last === dayBefore(today) ? next.streak + 1 : 1;
    next.last = today;
  }
  if (next.bestDay !== today) {
    next.bestDay = today;
    next.best = 0;
  }
  next.best = Math.max(next.best, score);
  return next;
}
