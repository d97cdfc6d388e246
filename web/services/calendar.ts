// The season calendar: local day keys, the window of a season entry for a day, the season that is
// current at a moment and the next event to come. Every function takes its moment as an argument;
// nothing here reads the clock.

/** Five colours written # and six hexadecimal digits. */
export type Palette = {
  base: string;
  deep: string;
  light: string;
  accent: string;
  glow: string;
};

/** One season of the calendar, as it stands in the seasons file. */
export type SeasonEntry = {
  id: string;
  name: string;
  /** `base` (yearly) or `event` (overrides a base season); anything else is never current. */
  kind?: string;
  /** Yearly window MM-DD to MM-DD, both days included; may run over the year end. */
  from?: string;
  to?: string;
  /** Explicit windows of day keys; when present, `from` and `to` are ignored. */
  dates?: [string, string][];
  motif?: string;
  particles?: string;
  tagline?: string;
  palette: Palette;
};

export type SeasonsFile = {
  v: 1;
  /** Edition day key; a newer edition replaces an older one. */
  updated?: string;
  seasons: SeasonEntry[];
};

/** [start day key, end day key], both ends included. */
export type SeasonWindow = [string, string];

/** The entry that is current today, with the window it is current in. */
export type CurrentSeason = SeasonEntry & {
  /** The entry's id and the year the window starts in, e.g. winter-2026. */
  key: string;
  start: string;
  end: string;
  days: number;
  daysLeft: number;
};

export type NextEvent = { season: SeasonEntry; inDays: number };

/** A moment: a Date or milliseconds since the epoch. */
export type Moment = Date | number;

const DAY_MS = 86_400_000;
/** How far ahead the next event is looked for. */
const NEXT_EVENT_HORIZON = 120;

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** The local date of the moment as YYYY-MM-DD. */
export function dayKey(moment: Moment): string {
  const d = new Date(moment);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/** Local midnight at the start of the day. */
export function parseDay(key: string): Date {
  const d = new Date(0);
  // setFullYear rather than the constructor, which would read years below 100 as 19xx.
  d.setFullYear(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1, Number(key.slice(8, 10)));
  d.setHours(0, 0, 0, 0);
  return d;
}

/**
 * Days from the first to the last day, both counted. Rounding the difference of the two
 * midnights absorbs the 23- and 25-hour days at daylight-saving changes.
 */
export function spanDays(first: string, last: string): number {
  return Math.round((parseDay(last).getTime() - parseDay(first).getTime()) / DAY_MS) + 1;
}

const isPair = (pair: unknown): pair is [string, string] =>
  Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'string';

/** The entry's window that contains the day, or null. */
export function seasonWindow(entry: SeasonEntry, day: string): SeasonWindow | null {
  if (entry.dates !== undefined) {
    // A list of explicit windows decides alone, even when it is empty. A file from the network
    // is only checked for ids, names and base colours, so a malformed list or pair matches nothing.
    if (!Array.isArray(entry.dates)) return null;
    for (const pair of entry.dates as unknown[]) {
      if (isPair(pair) && pair[0] <= day && day <= pair[1]) return [pair[0], pair[1]];
    }
    return null;
  }
  const { from, to } = entry;
  if (typeof from !== 'string' || typeof to !== 'string' || !from || !to) return null;
  const year = Number(day.slice(0, 4));
  const md = day.slice(5, 10);
  const at = (y: number, monthDay: string) => `${String(y).padStart(4, '0')}-${monthDay}`;
  if (from <= to) return from <= md && md <= to ? [at(year, from), at(year, to)] : null;
  // The window runs over the year end.
  if (md >= from) return [at(year, from), at(year + 1, to)];
  if (md <= to) return [at(year - 1, from), at(year, to)];
  return null;
}

function firstOfKind(file: SeasonsFile, kind: string, day: string) {
  for (const entry of file.seasons) {
    if (entry.kind !== kind) continue;
    const window = seasonWindow(entry, day);
    if (window) return { entry, window };
  }
  return null;
}

/** The season current at the moment: an event when one runs, else a base season, else null. */
export function currentSeason(file: SeasonsFile, moment: Moment): CurrentSeason | null {
  const today = dayKey(moment);
  const found = firstOfKind(file, 'event', today) ?? firstOfKind(file, 'base', today);
  if (!found) return null;
  const [start, end] = found.window;
  return {
    ...found.entry,
    key: `${found.entry.id}-${start.slice(0, 4)}`,
    start,
    end,
    days: spanDays(start, end),
    daysLeft: Math.max(1, spanDays(today, end)),
  };
}

/**
 * The first event that starts on one of the next 120 days. The search begins with tomorrow, so
 * an event that runs or starts today is never the next one. Days are stepped on the calendar,
 * not by 24-hour periods, which would skip a day late in the evening before a 23-hour day.
 */
export function nextEvent(file: SeasonsFile, moment: Moment): NextEvent | null {
  const today = new Date(moment);
  for (let n = 1; n <= NEXT_EVENT_HORIZON; n++) {
    const day = dayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() + n, 12));
    for (const entry of file.seasons) {
      if (entry.kind !== 'event') continue;
      const window = seasonWindow(entry, day);
      if (window && window[0] === day) return { season: entry, inDays: n };
    }
  }
  return null;
}

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH_DAY = /^(\d{2})-(\d{2})$/;

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const isLeap = (year: number): boolean => year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
const daysInMonth = (year: number, month: number): number =>
  month === 2 && isLeap(year) ? 29 : MONTH_DAYS[month - 1];

const realDay = (year: number, month: number, day: number): boolean =>
  month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);

/** Whether the text is a day key YYYY-MM-DD of a day the calendar has. */
export function isDayKey(value: unknown): value is string {
  const m = typeof value === 'string' ? DAY_KEY.exec(value) : null;
  return m !== null && realDay(Number(m[1]), Number(m[2]), Number(m[3]));
}

/** Whether the text is MM-DD of a day some year has (29 February included). */
function isMonthDay(value: unknown): boolean {
  const m = typeof value === 'string' ? MONTH_DAY.exec(value) : null;
  return m !== null && realDay(2000, Number(m[1]), Number(m[2]));
}

/**
 * An entry's days must be real: a window end that is no date would make the season's length NaN
 * and count every tier as reached. Explicit windows run forwards; a yearly window may run over
 * the year end.
 */
function datesOk(entry: Record<string, unknown>): boolean {
  if (entry.from !== undefined && !isMonthDay(entry.from)) return false;
  if (entry.to !== undefined && !isMonthDay(entry.to)) return false;
  if (entry.dates === undefined) return true;
  return (
    Array.isArray(entry.dates) &&
    entry.dates.every((pair: unknown) => isPair(pair) && isDayKey(pair[0]) && isDayKey(pair[1]) && pair[0] <= pair[1])
  );
}

const SEASON_ID = /^[a-z0-9-]{2,24}$/;
const COLOUR = /^#[0-9a-fA-F]{6}$/;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null;

/**
 * Whether a parsed value can serve as the calendar. Only what every reader relies on is checked:
 * the version, the list, a real edition date when there is one, and each entry's id, name, base
 * colour and days. How recent the edition is, is judged by whoever adopts the file.
 */
export function isSeasonsFile(value: unknown): value is SeasonsFile {
  if (!isRecord(value) || value.v !== 1 || !Array.isArray(value.seasons)) return false;
  if (value.updated !== undefined && !isDayKey(value.updated)) return false;
  return value.seasons.every(
    (entry: unknown) =>
      isRecord(entry) &&
      typeof entry.id === 'string' &&
      SEASON_ID.test(entry.id) &&
      typeof entry.name === 'string' &&
      isRecord(entry.palette) &&
      typeof entry.palette.base === 'string' &&
      COLOUR.test(entry.palette.base) &&
      datesOk(entry),
  );
}
