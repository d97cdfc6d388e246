// Practice of a past day's daily level: the player's best score of each day and look, kept on this
// device under `zaqora.practice.<game>` and nowhere else (practice earns nothing and goes on no
// board). The record is small and bounded: {"v":1,"best":{"2026-12-17/bubble":12345,…}}, only
// days of the last month, the newest first when there are too many. What is stored is read as
// outside input: an unreadable record or entry counts as no practice, and damaged text is replaced
// by the next best worth keeping; a record of another version (a newer release's) is never
// written over.
import { writeText } from './storage';
import type { KeyValueStore } from './storage';
import { isDayKey } from './watch';

export const practiceKey = (game: string): string => `zaqora.practice.${game}`;

/** Practice bests older than this many days before today are dropped at the next write. */
export const PRACTICE_KEEP_DAYS = 31;
/** At most this many day-and-look bests are kept (three looks over a month fit). */
export const PRACTICE_MAX = 100;
/** A score above this is not a score this game can make: such an entry is damage. */
const SCORE_MAX = 1e9;

const ENTRY = /^(\d{4}-\d{2}-\d{2})\/([a-z]{1,16})$/;

const dayNumber = (day: string): number => Date.parse(`${day}T00:00:00Z`) / 86_400_000;

/** What the stored text holds: its readable bests, and whether it may be written over. */
function readRecord(store: KeyValueStore, game: string): { bests: Map<string, number>; foreign: boolean } {
  const bests = new Map<string, number>();
  let text: string | null;
  try {
    text = store.getItem(practiceKey(game));
  } catch {
    // A store that cannot be read is not written either: what it holds is unknown.
    return { bests, foreign: true };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(typeof text === 'string' ? text : 'null');
  } catch {
    return { bests, foreign: false };
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return { bests, foreign: false };
  const v = (parsed as { v?: unknown }).v;
  if (v !== 1) return { bests, foreign: typeof v === 'number' };
  const best = (parsed as { best?: unknown }).best;
  if (typeof best !== 'object' || best === null || Array.isArray(best)) return { bests, foreign: false };
  for (const [key, score] of Object.entries(best).slice(0, PRACTICE_MAX * 2)) {
    const m = ENTRY.exec(key);
    if (!m || !isDayKey(m[1])) continue;
    if (typeof score !== 'number' || !Number.isSafeInteger(score) || score < 0 || score > SCORE_MAX) continue;
    bests.set(key, score);
  }
  return { bests, foreign: false };
}

/** Every readable best in the store, keyed "day/look". */
export function loadPracticeBests(store: KeyValueStore, game: string): Map<string, number> {
  return readRecord(store, game).bests;
}

/** The player's practice best of that day and look, or null when none is kept. */
export function practiceBest(store: KeyValueStore, game: string, day: string, look: string): number | null {
  return loadPracticeBests(store, game).get(`${day}/${look}`) ?? null;
}

/**
 * Keeps a finished practice's score when it beats the day's best (or is the first), pruning old
 * days; nothing is written otherwise. Answers the best after it, and whether this score is it.
 */
export function recordPractice(
  store: KeyValueStore,
  game: string,
  day: string,
  look: string,
  score: number,
  today: string,
): { best: number; isNew: boolean } {
  const { bests, foreign } = readRecord(store, game);
  const key = `${day}/${look}`;
  const before = bests.get(key);
  const points = Math.max(0, Math.min(SCORE_MAX, Math.round(score)));
  if (before !== undefined && before >= points) return { best: before, isNew: false };
  // Another version's record, or one that could not be read, stays as it is: this run's score is
  // its best for this run only.
  if (foreign) return { best: points, isNew: true };
  bests.set(key, points);
  const now = dayNumber(today);
  const kept = [...bests]
    .filter(([k]) => {
      const age = now - dayNumber(k.slice(0, 10));
      return age >= 0 && age <= PRACTICE_KEEP_DAYS;
    })
    // Newest days first; within a day, any order is as good.
    .sort((a, b) => (a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : 0))
    .slice(0, PRACTICE_MAX);
  // A full store keeps nothing: the card still shows this run's score as its best.
  writeText(store, practiceKey(game), JSON.stringify({ v: 1, best: Object.fromEntries(kept) }));
  return { best: points, isNew: true };
}

/** How many days back a past day's level may be practised (the Board panel lists as many). */
export const PRACTICE_DAYS = 30;

/** Whether `day` is a past day that may be practised on `today`: from yesterday to a month back. */
export function practisable(day: string, today: string): boolean {
  if (!isDayKey(day) || !isDayKey(today)) return false;
  const age = dayNumber(today) - dayNumber(day);
  return age >= 1 && age <= PRACTICE_DAYS;
}

/** "Thu, Dec 17": a day key as the player reads it. */
export function dayLabel(day: string): string {
  const t = Date.parse(`${day}T00:00:00Z`);
  if (!Number.isFinite(t)) return day;
  return new Date(t).toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric', timeZone: 'UTC' });
}
