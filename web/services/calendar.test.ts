import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  currentSeason,
  dayKey,
  isSeasonsFile,
  nextEvent,
  parseDay,
  seasonWindow,
  spanDays,
  type SeasonEntry,
  type SeasonsFile,
} from './calendar';
import { BUILTIN_SEASONS } from './seasons-builtin';

// A zone with daylight saving (last Sundays of March and October), so that spans across the
// changes meet 23- and 25-hour days.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Berlin';
});
afterAll(() => {
  process.env.TZ = zone;
});

/** Local time of day on a day key. */
const at = (day: string, hours = 12, minutes = 0) => {
  const d = parseDay(day);
  d.setHours(hours, minutes);
  return d;
};

const palette = { base: '#123456', deep: '#000000', light: '#ffffff', accent: '#ff0000', glow: '#00ff00' };

describe('day keys', () => {
  it('are the local date, zero-filled, and round-trip through local midnight', () => {
    expect(dayKey(new Date(2027, 0, 5, 23, 59))).toBe('2027-01-05');
    expect(dayKey(new Date(2027, 0, 5, 0, 0).getTime())).toBe('2027-01-05');
    const midnight = parseDay('2028-02-29');
    expect([midnight.getFullYear(), midnight.getMonth(), midnight.getDate(), midnight.getHours()]).toEqual([2028, 1, 29, 0]);
    expect(dayKey(midnight)).toBe('2028-02-29');
  });

  it.each([
    ['2026-12-31', '2026-12-31', 1],
    ['2026-12-31', '2026-12-30', 0],
    ['2026-12-01', '2027-02-28', 90],
    ['2028-02-28', '2028-03-01', 3],
    // Across the spring change (28 March 2027 has 23 hours) and the autumn one (25 October 2026, 25 hours).
    ['2027-03-27', '2027-03-29', 3],
    ['2026-10-24', '2026-10-26', 3],
    ['2027-03-01', '2027-05-31', 92],
  ])('spanDays %s to %s counts %i days', (first, last, days) => {
    expect(spanDays(first, last)).toBe(days);
  });
});

describe('season windows', () => {
  const yearly = (from: string, to: string): SeasonEntry => ({ id: 'test', name: 'Test', from, to, palette });
  it.each([
    ['inside one year', yearly('03-01', '05-31'), '2027-04-10', ['2027-03-01', '2027-05-31']],
    ['before a window in one year', yearly('03-01', '05-31'), '2027-02-28', null],
    ['over the year end, before it', yearly('12-30', '01-06'), '2026-12-31', ['2026-12-30', '2027-01-06']],
    ['over the year end, after it', yearly('12-30', '01-06'), '2027-01-02', ['2026-12-30', '2027-01-06']],
    ['outside a year-end window', yearly('12-30', '01-06'), '2027-01-07', null],
    ['first and last days', yearly('10-20', '11-02'), '2026-11-02', ['2026-10-20', '2026-11-02']],
    ['without from or to', { id: 'test', name: 'Test', from: '03-01', palette }, '2027-04-10', null],
    ['an empty dates list over from and to', { ...yearly('01-01', '12-31'), dates: [] }, '2027-04-10', null],
    [
      'the first listed window that holds the day',
      { ...yearly('01-01', '12-31'), dates: [['2027-01-01', '2027-01-31'], ['2027-04-01', '2027-04-30']] },
      '2027-04-10',
      ['2027-04-01', '2027-04-30'],
    ],
    ['dates that are not a list', { ...yearly('01-01', '12-31'), dates: 'soon' }, '2027-04-10', null],
    ['malformed pairs', { ...yearly('01-01', '12-31'), dates: [null, ['2027-04-01']] }, '2027-04-10', null],
  ])('%s', (_name, entry, day, window) => {
    expect(seasonWindow(entry as SeasonEntry, day)).toEqual(window);
  });
});

describe('current season of the built-in calendar', () => {
  it.each([
    // day, id, key, start, end, days, daysLeft
    ['2026-12-31', 'newyear', 'newyear-2026', '2026-12-30', '2027-01-06', 8, 7],
    ['2027-01-06', 'newyear', 'newyear-2026', '2026-12-30', '2027-01-06', 8, 1],
    ['2027-01-07', 'winter', 'winter-2026', '2026-12-01', '2027-02-28', 90, 53],
    ['2026-12-01', 'winter', 'winter-2026', '2026-12-01', '2027-02-28', 90, 90],
    ['2026-10-19', 'autumn', 'autumn-2026', '2026-09-01', '2026-11-30', 91, 43],
    ['2026-10-20', 'halloween', 'halloween-2026', '2026-10-20', '2026-11-02', 14, 14],
    ['2026-11-02', 'halloween', 'halloween-2026', '2026-10-20', '2026-11-02', 14, 1],
    ['2026-11-03', 'autumn', 'autumn-2026', '2026-09-01', '2026-11-30', 91, 28],
    ['2027-02-08', 'ramadan', 'ramadan-2027', '2027-02-08', '2027-03-08', 29, 29],
    ['2027-03-08', 'ramadan', 'ramadan-2027', '2027-02-08', '2027-03-08', 29, 1],
    ['2027-03-09', 'eid', 'eid-2027', '2027-03-09', '2027-03-14', 6, 6],
    ['2027-03-15', 'spring', 'spring-2027', '2027-03-01', '2027-05-31', 92, 78],
    ['2027-05-17', 'eidadha', 'eidadha-2027', '2027-05-15', '2027-05-19', 5, 3],
    ['2028-02-29', 'eid', 'eid-2028', '2028-02-26', '2028-03-02', 6, 3],
    ['2029-02-10', 'winter', 'winter-2028', '2028-12-01', '2029-02-28', 90, 19],
  ])('on %s it is %s', (day, id, key, start, end, days, daysLeft) => {
    const season = currentSeason(BUILTIN_SEASONS, at(day));
    expect(season).toMatchObject({ id, key, start, end, days, daysLeft });
  });

  it('carries every field of the winning entry', () => {
    const season = currentSeason(BUILTIN_SEASONS, at('2026-12-31'));
    expect(season).toMatchObject({ name: 'New Year', tagline: 'Happy New Year!', particles: 'confetti', motif: 'firework' });
    expect(season?.palette.base).toBe('#6a5cff');
  });

  it('has no season on 29 February without an event', () => {
    expect(currentSeason(BUILTIN_SEASONS, at('2032-02-29'))).toBeNull();
  });

  it('is decided by the local date, from the first minute to the last', () => {
    expect(currentSeason(BUILTIN_SEASONS, at('2026-12-29', 23, 59))?.id).toBe('winter');
    expect(currentSeason(BUILTIN_SEASONS, at('2026-12-30', 0, 0))?.id).toBe('newyear');
  });

  it('lets the first matching event win over a later one and ignores other kinds', () => {
    const file: SeasonsFile = {
      v: 1,
      seasons: [
        { id: 'odd', name: 'Odd', kind: 'holiday', from: '01-01', to: '12-31', palette },
        { id: 'base', name: 'Base', kind: 'base', from: '01-01', to: '12-31', palette },
        { id: 'first', name: 'First', kind: 'event', from: '06-01', to: '06-30', palette },
        { id: 'second', name: 'Second', kind: 'event', from: '06-10', to: '06-20', palette },
      ],
    };
    expect(currentSeason(file, at('2027-06-15'))?.id).toBe('first');
    expect(currentSeason(file, at('2027-07-15'))?.id).toBe('base');
  });
});

describe('next event', () => {
  it.each([
    ['2026-12-29', 'newyear', 1],
    // New Year is running, so the next one to start is Ramadan.
    ['2026-12-30', 'ramadan', 40],
    ['2027-09-01', 'halloween', 49],
    ['2027-02-08', 'eid', 29],
  ])('on %s is %s in %i days', (day, id, inDays) => {
    const next = nextEvent(BUILTIN_SEASONS, at(day));
    expect(next?.season.id).toBe(id);
    expect(next?.inDays).toBe(inDays);
  });

  it('is none when nothing starts within 120 days', () => {
    // Eid al-Adha 2027 ends on 19 May; Halloween starts 154 days later.
    expect(nextEvent(BUILTIN_SEASONS, at('2027-05-19'))).toBeNull();
  });

  it('finds an event that starts on the 23-hour day, late the evening before', () => {
    const file: SeasonsFile = {
      v: 1,
      seasons: [{ id: 'fair', name: 'Fair', kind: 'event', dates: [['2027-03-28', '2027-03-30']], palette }],
    };
    expect(nextEvent(file, at('2027-03-27', 23, 30))).toMatchObject({ inDays: 1 });
  });
});

describe('seasons file validation', () => {
  const entry = { id: 'winter', name: 'Winter', palette: { base: '#5B8FD6' } };
  const file = (seasons: unknown[], v: unknown = 1) => ({ v, updated: '2027-01-01', seasons });

  it('accepts the built-in file and a bare entry with only id, name and base colour', () => {
    expect(isSeasonsFile(BUILTIN_SEASONS)).toBe(true);
    expect(isSeasonsFile(file([entry, { ...entry, id: 'a'.repeat(24) }, { ...entry, id: 'eid-2' }]))).toBe(true);
    expect(isSeasonsFile({ v: 1, seasons: [] })).toBe(true);
  });

  it('accepts real days: 29 February in a leap year, a one-day window, a window over the year end', () => {
    const days = [
      { ...entry, dates: [['2028-02-29', '2028-02-29']] },
      { ...entry, id: 'yearly', from: '12-30', to: '01-02' },
      { ...entry, id: 'leap', from: '02-29', to: '03-01' },
    ];
    expect(isSeasonsFile({ ...file(days), updated: '2028-02-29' })).toBe(true);
  });

  it.each([
    ['not an object', 'seasons'],
    ['null', null],
    ['version 2', file([entry], 2)],
    ['version as text', file([entry], '1')],
    ['seasons not a list', { v: 1, seasons: { winter: entry } }],
    ['an entry that is not a record', file([entry, null])],
    ['an upper-case letter in an id', file([entry, { ...entry, id: 'Winter' }])],
    ['an id of one character', file([{ ...entry, id: 'w' }])],
    ['an id of 25 characters', file([{ ...entry, id: 'a'.repeat(25) }])],
    ['an id with a space', file([{ ...entry, id: 'new year' }])],
    ['a name that is not text', file([{ ...entry, name: 7 }])],
    ['no palette', file([{ id: 'winter', name: 'Winter' }])],
    ['a base colour of three digits', file([{ ...entry, palette: { base: '#abc' } }])],
    ['a base colour without #', file([{ ...entry, palette: { base: '5b8fd6' } }])],
    ['a window end that is no date', file([{ ...entry, dates: [['2027-01-01', '2027-13-01']] }])],
    ['a window ending on 30 February', file([{ ...entry, dates: [['2027-02-01', '2027-02-30']] }])],
    ['a window ending before it starts', file([{ ...entry, dates: [['2027-03-02', '2027-03-01']] }])],
    ['a window that is no pair of texts', file([{ ...entry, dates: [['2027-03-01']] }])],
    ['dates that are no list', file([{ ...entry, dates: '2027-03-01' }])],
    ['a yearly start that is no day', file([{ ...entry, from: '02-30', to: '03-01' }])],
    ['a yearly end that is no day', file([{ ...entry, from: '12-01', to: '1-5' }])],
    ['an edition that is no date', { ...file([entry]), updated: '2027-1-1' }],
    ['an edition on 29 February of a common year', { ...file([entry]), updated: '2027-02-29' }],
  ])('rejects a file with %s', (_name, value) => {
    expect(isSeasonsFile(value)).toBe(false);
  });
});
