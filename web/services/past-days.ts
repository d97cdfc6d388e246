// The Board panel's "Past days" tab: the last month of daily levels of the look in play, newest
// first, each with its best run and how many played (as the service sums them up), the player's
// own practice best, "Watch the best" and "Play" (practice). The days are counted on the device,
// so the list and its "Play" stay when the service cannot be reached; only the scores need it.
import { esc } from '../host/escape';
import { dayLabel, PRACTICE_DAYS } from '../host/practice';
import type { DaySummary } from './daily-board';
import { grouped, subHtml } from './panels/parts';

/** The past days to list on `today` (a day key): yesterday first, a month back. */
export function pastDayKeys(today: string, n = PRACTICE_DAYS): string[] {
  const t = Date.parse(`${today}T00:00:00Z`);
  if (!Number.isFinite(t)) return [];
  const out: string[] = [];
  for (let i = 1; i <= n; i++) out.push(new Date(t - i * 86_400_000).toISOString().slice(0, 10));
  return out;
}

export interface PastDaysView {
  today: string;
  look: string;
  /** The service's summaries; 'loading' while asked for, 'offline' when it could not be had. */
  days: readonly DaySummary[] | 'loading' | 'offline';
  /** The player's practice bests of this look, by day. */
  mine: ReadonlyMap<string, number>;
}

function dayHtml(day: string, i: number, look: string, summary: DaySummary | null, known: boolean, mine: number | undefined): string {
  const date = dayLabel(day);
  const label = i === 0 ? `Yesterday · ${date}` : date;
  let line = '';
  if (summary && summary.best) {
    const b = summary.best;
    line =
      `Best <b class="zq-pscore">${grouped(b.score)}</b>` +
      (b.stars > 0 ? `<span class="zq-bstars" aria-label="${b.stars} ${b.stars === 1 ? 'star' : 'stars'}">${'★'.repeat(b.stars)}</span>` : '') +
      ` by ${esc(b.name)}${b.won ? '' : ' (lost)'} · ${grouped(summary.played)} played`;
  } else if (summary) {
    line = summary.played > 0 ? `${grouped(summary.played)} played` : 'Nobody played';
  } else if (known) {
    // The service keeps no board this old: nobody's runs to show.
    line = 'No scores kept';
  }
  const watch =
    summary && summary.best
      ? `<button class="zq-btn" data-zq="watch" data-day="${day}" data-look="${esc(look)}" data-rank="1"` +
        ` aria-label="Watch the best, ${esc(date)}">Watch the best</button>`
      : '';
  return (
    `<li class="zq-pday"><div class="zq-pinfo"><b class="zq-pdate">${esc(label)}</b>` +
    (line ? `<span class="zq-pline">${line}</span>` : '') +
    (mine !== undefined ? `<span class="zq-pmine">Your practice best: ${grouped(mine)}</span>` : '') +
    `</div><div class="zq-pacts">${watch}` +
    `<button class="zq-btn" data-zq="practice" data-day="${day}" data-look="${esc(look)}"` +
    ` aria-label="Play ${esc(date)} as practice">Play</button></div></li>`
  );
}

/** The tab's body: a note on what could be loaded, then the list of days. */
export function pastDaysHtml(v: PastDaysView): string {
  const byDay = new Map(typeof v.days === 'object' ? v.days.map((d) => [d.day, d]) : []);
  const known = typeof v.days === 'object';
  const note =
    v.days === 'offline'
      ? '<p class="zq-sub zq-pnote" role="status">The scores cannot be loaded right now. You can still play any day for practice.</p>'
      : v.days === 'loading'
        ? '<p class="zq-sub zq-pnote" role="status">Loading the scores…</p>'
        : subHtml('Play a past day for practice: no rewards, no streak, no board entry.');
  const rows = pastDayKeys(v.today)
    .map((day, i) => dayHtml(day, i, v.look, byDay.get(day) ?? null, known, v.mine.get(day)))
    .join('');
  return `${note}<ol class="zq-pdays" aria-label="Past days">${rows}</ol>`;
}
