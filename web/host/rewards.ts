// What a won level changes in the save: best stars per level, best scores, the next level to
// beat and the boosters earned on the way.
import type { Booster, SaveRecord } from './types';
import { starsOf } from './map-geometry';

/** The star text with level n's character set to k when k beats it, padded with "0" first. */
export function withStars(stars: string, n: number, k: number): string {
  if (k <= starsOf(stars, n)) return stars;
  const padded = stars.length < n ? stars + '0'.repeat(n - stars.length) : stars;
  return padded.slice(0, n - 1) + String(k) + padded.slice(n);
}

/** Sum of every level's best stars, as shown on the map's star pill. */
export function totalStars(stars: string): number {
  let sum = 0;
  for (let i = 1; i <= stars.length; i++) sum += starsOf(stars, i);
  return sum;
}

/** Boosters earned for beating level n for the first time: those whose `every` divides n. */
export function boosterAwards(n: number, boosters: Booster[]): Booster[] {
  return boosters.filter((b) => b.every > 0 && n % b.every === 0);
}

/** The results card's reward line, or the empty text when nothing was earned. */
export function rewardLine(awards: Booster[]): string {
  return awards.length ? 'Reward: ' + awards.map((b) => `+1 ${b.icon}`).join(' ') : '';
}

/**
 * Books a normal win of level n into the save (in place) and answers the boosters it earned:
 * none unless the win raised `top`.
 */
export function recordLevelWin(
  save: SaveRecord,
  n: number,
  stars: number,
  score: number,
  boosters: Booster[],
): Booster[] {
  save.stars = withStars(save.stars, n, stars);
  const key = String(n);
  save.best[key] = Math.max(save.best[key] ?? 0, score);
  if (n !== save.top) return [];
  save.top += 1;
  const awards = boosterAwards(n, boosters);
  for (const b of awards) save.boost[b.id] = (save.boost[b.id] ?? 0) + 1;
  return awards;
}
