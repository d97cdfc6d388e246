// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { fetchDays, readDaysAnswer, type DaySummary } from './daily-board';
import { pastDayKeys, pastDaysHtml } from './past-days';

const best = { name: 'Ada', score: 4200, won: true, stars: 2 };
/** A day as the service lists it; `b` may be anything, as an answer may. */
const day = (d: string, played: number, b: unknown = played ? best : null) => ({ day: d, played, best: b }) as DaySummary;

describe('reading the past days answer', () => {
  it('reads a good answer, days nobody played included', () => {
    const answer = { look: 'bubble', days: [day('2026-12-19', 0), day('2026-12-17', 12), day('2026-12-16', 0)] };
    expect(readDaysAnswer(answer, 'bubble')).toEqual([
      { day: '2026-12-19', played: 0, best: null },
      { day: '2026-12-17', played: 12, best },
      { day: '2026-12-16', played: 0, best: null },
    ]);
  });

  it.each([
    ['not an object', [day('2026-12-17', 1)]],
    ['null', null],
    ['another look', { look: 'orb', days: [] }],
    ['days not a list', { look: 'bubble', days: { '2026-12-17': 1 } }],
    ['no days', { look: 'bubble' }],
  ])('refuses %s', (_what, value) => {
    expect(readDaysAnswer(value, 'bubble')).toBeNull();
  });

  it('leaves out each day it cannot read and keeps the rest', () => {
    const days = [
      day('2026-12-17', 3),
      day('17/12/2026', 3),
      day('2026-12-16', -1),
      day('2026-12-15', 2.5),
      day('2026-12-14', 2, { name: 'Bo', score: '900', won: true, stars: 1 }),
      day('2026-12-13', 2, { name: 7, score: 900, won: true, stars: 1 }),
      day('2026-12-12', 2, { name: 'Bo', score: 900, won: 'yes', stars: 1 }),
      day('2026-12-11', 2, 'Bo 900'),
      day('2026-12-10', 0, best),
      day('2026-12-17', 5),
      'a day',
      null,
      // Played, but its only runs are hidden: no best to show, and that is an answer.
      day('2026-12-09', 1, null),
      day('2026-12-08', 4, { name: 'x'.repeat(200), score: 10, won: false, stars: 9 }),
    ];
    const read = readDaysAnswer({ look: 'bubble', days }, 'bubble')!;
    expect(read.map((d) => d.day)).toEqual(['2026-12-17', '2026-12-09', '2026-12-08']);
    expect(read[0].played).toBe(3);
    expect(read[2].best).toEqual({ name: 'x'.repeat(32), score: 10, won: false, stars: 3 });
  });

  it('asks for the look without any player id, and gives null for every failure', async () => {
    const asked: string[] = [];
    const client = (answer: () => Promise<Response>) => ({
      base: 'https://svc.example',
      game: 'zaqpop',
      fetch: (url: string) => {
        asked.push(url);
        return answer();
      },
    });
    const good = { look: 'bubble', days: [day('2026-12-17', 1)] };
    expect(await fetchDays(client(async () => Response.json(good)), 'bubble')).toHaveLength(1);
    expect(asked[0]).toBe('https://svc.example/api/daily/days?g=zaqpop&look=bubble');
    for (const answer of [
      async () => Promise.reject(new TypeError('offline')),
      async () => Response.json({ error: 'no such route' }, { status: 404 }),
      async () => new Response('<html>', { status: 200 }),
      async () => Response.json({ look: 'bubble', days: 3 }),
    ]) {
      expect(await fetchDays(client(answer), 'bubble')).toBeNull();
    }
  });
});

describe('the Past days list', () => {
  const list = (days: readonly DaySummary[] | 'loading' | 'offline', mine = new Map<string, number>()) => {
    const div = document.createElement('div');
    div.innerHTML = pastDaysHtml({ today: '2026-12-18', look: 'bubble', days, mine });
    return div;
  };

  it('counts thirty days back from yesterday, across a month and a year', () => {
    const keys = pastDayKeys('2026-01-02');
    expect(keys).toHaveLength(30);
    expect(keys.slice(0, 3)).toEqual(['2026-01-01', '2025-12-31', '2025-12-30']);
    expect(keys[29]).toBe('2025-12-03');
  });

  it('shows each day with its best and count, and offers Watch the best only where someone played', () => {
    const el = list([day('2026-12-19', 0), day('2026-12-18', 4), day('2026-12-17', 12), day('2026-12-16', 0), day('2026-12-15', 1, null)], new Map([['2026-12-16', 1234]]));
    const rows = [...el.querySelectorAll('.zq-pday')];
    // The service's tomorrow and today are not past days.
    expect(rows).toHaveLength(30);
    expect(rows[0].querySelector('.zq-pdate')!.textContent).toBe('Yesterday · Thu, Dec 17');
    expect(rows[0].querySelector('.zq-pline')!.textContent).toBe('Best 4,200★★ by Ada · 12 played');
    const watch = rows[0].querySelector<HTMLElement>('[data-zq=watch]')!;
    expect({ ...watch.dataset }).toEqual({ zq: 'watch', day: '2026-12-17', look: 'bubble', rank: '1' });
    expect(watch.textContent).toBe('Watch the best');
    expect(rows[1].querySelector('.zq-pline')!.textContent).toBe('Nobody played');
    expect(rows[1].querySelector('[data-zq=watch]')).toBeNull();
    expect(rows[1].querySelector('.zq-pmine')!.textContent).toBe('Your practice best: 1,234');
    expect(rows[2].querySelector('.zq-pline')!.textContent).toBe('1 played');
    expect(rows[2].querySelector('[data-zq=watch]')).toBeNull();
    // A day older than the service keeps.
    expect(rows[29].querySelector('.zq-pline')!.textContent).toBe('No scores kept');
    for (const row of rows) {
      const play = row.querySelector<HTMLElement>('[data-zq=practice]')!;
      expect(play.dataset.look).toBe('bubble');
      expect(play.getAttribute('aria-label')).toMatch(/^Play \w{3}, \w{3} \d{1,2} as practice$/);
    }
    expect(el.querySelectorAll('[data-zq=watch]')).toHaveLength(1);
  });

  it('without the service still lists every day with Play, and says why the scores are missing', () => {
    for (const state of ['offline', 'loading'] as const) {
      const el = list(state, new Map([['2026-12-17', 900]]));
      expect(el.querySelectorAll('.zq-pday [data-zq=practice]')).toHaveLength(30);
      expect(el.querySelectorAll('[data-zq=watch], .zq-pline')).toHaveLength(0);
      expect(el.querySelector('.zq-pmine')!.textContent).toBe('Your practice best: 900');
      expect(el.querySelector('[role=status]')!.textContent).toBe(
        state === 'offline' ? 'The scores cannot be loaded right now. You can still play any day for practice.' : 'Loading the scores…',
      );
    }
  });

  it('escapes the names the service sends', () => {
    const el = list([day('2026-12-17', 1, { ...best, name: '<img src=x>' })]);
    expect(el.querySelector('img')).toBeNull();
    expect(el.querySelector('.zq-pline')!.textContent).toContain('by <img src=x>');
  });
});
