// Which levels a run plays: map levels 1…N of each look as the map selects them, and optionally
// the daily levels of a span of days. Also turns each job's figures into a row of the report.
import { LOOK_RULES, dailyLevel, selectLevel, type LevelRecord, type LookId } from '../../web/rules';
import type { Job, JobFigures } from './job';
import type { BalanceOptions } from './options';
import type { LevelRow } from './outliers';

/** Day keys of `days` consecutive calendar days from `from` (YYYY-MM-DD). */
export function dayKeys(from: string, days: number): string[] {
  const [y, m, d] = from.split('-').map(Number);
  return Array.from({ length: days }, (_, i) => new Date(Date.UTC(y, m - 1, d + i)).toISOString().slice(0, 10));
}

export function planJobs(o: BalanceOptions): Job[] {
  const jobs: Job[] = [];
  const add = (look: string, label: string, level: LevelRecord) =>
    jobs.push({ id: jobs.length, look, label, level, games: o.games, seed: o.seed, player: o.player, stock: o.stock });
  for (const look of o.looks) {
    for (let n = 1; n <= o.levels; n++) add(look, String(n), selectLevel(n, LOOK_RULES[look]));
  }
  for (const look of o.looks) {
    for (const day of dayKeys(o.dailyFrom, o.daily)) add(look, day, dailyLevel(day, LOOK_RULES[look].audience));
  }
  return jobs;
}

const isLook = (id: string): id is LookId => id in LOOK_RULES;

export function levelRow(job: Job, figures: JobFigures): LevelRow {
  const lv = job.level;
  const daily = !/^\d+$/.test(job.label);
  let balance = '';
  if (!daily && isLook(job.look)) {
    balance = LOOK_RULES[job.look].balance.charAt(lv.n - 1);
  }
  let bubbles = 0;
  for (const row of lv.rows) for (const cell of row) if (cell) bubbles++;
  const goal = lv.goals[0];
  return {
    look: job.look,
    label: job.label,
    daily,
    balance,
    n: lv.n,
    goal: goal ? goal.kind : '',
    need: goal ? goal.need : 0,
    colors: lv.colors,
    bubbles,
    moves: lv.moves,
    press: lv.press,
    kinds: figures.kinds,
  };
}
