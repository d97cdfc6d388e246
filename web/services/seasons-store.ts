// Where the calendar in use comes from: the built-in file, a newer cached copy from the network,
// a refresh from the publisher's service, and the diagnostic override that fixes the clock to a
// named season. Storage, fetch and the clock are handed in.
import type { KeyValueStore } from '../host/storage';
import { readText, writeText } from '../host/storage';
import { currentSeason, dayKey, isSeasonsFile, type CurrentSeason, type Moment, type SeasonsFile } from './calendar';
import { buildCatalogue, type Look, type Slot } from './catalogue';
import { SEASONS_PATH } from './publisher';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { buildTrack, type Tier } from './track';

export const SEASONS_KEY = 'zaqora.seasons';

/** What the refresh needs of fetch: a GET with caching disabled and the answer's text. */
export type FetchText = (
  url: string,
  init: { cache: 'no-store' },
) => Promise<{ ok: boolean; text(): Promise<string> }>;

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** How far ahead of the device's calendar an edition date may lie (time zones, a slow clock). */
const EDITION_LEAD_DAYS = 2;

/**
 * A valid file that carries an edition date no more than two days ahead of today; a file without
 * one is never adopted, and neither is one from the far future, which would beat every later file.
 */
function editionOf(value: unknown, today: Moment): string | null {
  if (!isSeasonsFile(value) || typeof value.updated !== 'string') return null;
  const now = new Date(today);
  const latest = dayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() + EDITION_LEAD_DAYS, 12));
  return value.updated <= latest ? value.updated : null;
}

/**
 * The calendar to start with: the cached copy when it is valid and not older than the built-in
 * file, else the built-in file. Nothing is written.
 */
export function loadSeasons(
  store: KeyValueStore,
  builtin: SeasonsFile = BUILTIN_SEASONS,
  today: Moment = Date.now(),
): SeasonsFile {
  const cached = parse(readText(store, SEASONS_KEY));
  const edition = editionOf(cached, today);
  const builtinEdition = builtin.updated ?? '';
  return edition !== null && edition >= builtinEdition ? (cached as SeasonsFile) : builtin;
}

/** The value of the query parameter `season`, or null. */
export function seasonParam(search: string): string | null {
  try {
    return new URLSearchParams(search).get('season');
  } catch {
    return null;
  }
}

/**
 * The fixed moment the diagnostic `season` parameter asks for: local noon of the entry's first
 * explicit window start, or of this year's `from` day for a yearly entry. Null when the id names
 * no entry (or the entry has no day to start from), which leaves the clock alone.
 */
export function seasonOverride(file: SeasonsFile, id: string | null, today: Date): Date | null {
  if (!id) return null;
  const entry = file.seasons.find((s) => s.id === id);
  if (!entry) return null;
  const first = Array.isArray(entry.dates) ? entry.dates[0] : undefined;
  let start: string | null = null;
  if (Array.isArray(first) && typeof first[0] === 'string') start = first[0];
  else if (typeof entry.from === 'string' && entry.from) start = `${today.getFullYear()}-${entry.from}`;
  if (start === null) return null;
  const noon = new Date(0);
  noon.setFullYear(Number(start.slice(0, 4)), Number(start.slice(5, 7)) - 1, Number(start.slice(8, 10)));
  noon.setHours(12, 0, 0, 0);
  return Number.isNaN(noon.getTime()) ? null : noon;
}

/**
 * Asks the service for its seasons file. Returns the file to adopt when the answer is valid and
 * strictly newer than the one in use, after storing its text; otherwise null. A store that
 * refuses the text means the file is not adopted this run either. Never throws.
 */
export async function refreshSeasons(options: {
  base: string;
  current: SeasonsFile;
  store: KeyValueStore;
  fetch: FetchText;
  /** The device's clock, for the edition date. */
  today?: Moment;
}): Promise<SeasonsFile | null> {
  try {
    const answer = await options.fetch(options.base + SEASONS_PATH, { cache: 'no-store' });
    if (!answer.ok) return null;
    const text = await answer.text();
    const received = parse(text);
    const edition = editionOf(received, options.today ?? Date.now());
    if (edition === null || !(edition > (options.current.updated ?? ''))) return null;
    if (!writeText(options.store, SEASONS_KEY, text)) return null;
    return received as SeasonsFile;
  } catch {
    return null;
  }
}

/** What the calendar in use decides at a moment; the page applies it to the document. */
export type SeasonState = {
  season: CurrentSeason | null;
  catalogue: Look[];
  track: Tier[];
  /** The body's `data-season`: the season's id, or empty without one. */
  dataSeason: string;
  /** The four root style variables, or null without a season (they then stay as they were). */
  style: Record<'--zq-base' | '--zq-deep' | '--zq-light' | '--zq-accent', string> | null;
};

/** The season, catalogue and track of the file at the moment, with the style values to set. */
export function seasonState(file: SeasonsFile, now: Moment, slots: readonly Slot[]): SeasonState {
  const season = currentSeason(file, now);
  const p = season?.palette;
  return {
    season,
    catalogue: buildCatalogue(slots, file.seasons),
    track: buildTrack(season, slots),
    dataSeason: season ? season.id : '',
    style: p ? { '--zq-base': p.base, '--zq-deep': p.deep, '--zq-light': p.light, '--zq-accent': p.accent } : null,
  };
}
