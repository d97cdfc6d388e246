// make balance: plays every level of every look with both simulated players on all cores and
// writes build/balance/report.html and build/balance/levels.csv.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { levelsCsv } from './csv';
import { jobWeight } from './job';
import { USAGE, parseOptions, type BalanceOptions } from './options';
import { findOutliers } from './outliers';
import { levelRow, planJobs } from './plan';
import { runJobs } from './pool';
import { Progress, clockText } from './progress';
import { reportHtml } from './report';

function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

async function main(args: string[]): Promise<number> {
  let o: BalanceOptions;
  try {
    if (args.includes('--help')) {
      console.log(USAGE);
      return 0;
    }
    o = parseOptions(args, localDay(new Date()));
  } catch (error) {
    console.error(`balance: ${(error as Error).message}\n${USAGE}`);
    return 2;
  }
  const jobs = planJobs(o);
  const weights = jobs.map(jobWeight);
  const progress = new Progress(jobs.length, weights.reduce((a, b) => a + b, 0), { now: () => Date.now() });
  const tty = process.stderr.isTTY === true;
  let shown = 0;
  const show = (force = false) => {
    const now = Date.now();
    if (!force && now - shown < (tty ? 500 : 15000)) return;
    shown = now;
    process.stderr.write(tty ? `\r${progress.line()}\x1b[K` : `${progress.line()}\n`);
  };
  console.error(
    `balance: ${o.looks.length} looks × ${o.levels} levels${o.daily ? ` + ${o.daily} daily levels` : ''} × ${o.games} games × 2 players on ${o.threads || 'the main'} thread${o.threads === 1 ? '' : 's'}`,
  );
  const wallStart = Date.now();
  const cpuStart = process.cpuUsage();
  // Hand out the biggest levels first so no thread is left with a long one at the end.
  const order = jobs.map((job, i) => ({ job, weight: weights[i] })).sort((a, b) => b.weight - a.weight);
  const figures = await runJobs(
    order.map((x) => x.job),
    o.threads,
    (f) => {
      progress.done(weights[f.id]);
      show();
    },
  );
  show(true);
  if (tty) process.stderr.write('\n');
  const cpu = process.cpuUsage(cpuStart);
  const wallSeconds = (Date.now() - wallStart) / 1000;
  const cpuSeconds = (cpu.user + cpu.system) / 1e6;

  const byId = new Map(figures.map((f) => [f.id, f]));
  const rows = jobs.map((job) => levelRow(job, byId.get(job.id)!));
  const outliers = findOutliers(rows, o.bands);
  mkdirSync(o.out, { recursive: true });
  const html = reportHtml(o.looks, rows, outliers, o.bands, {
    levels: o.levels,
    games: o.games,
    seed: o.seed,
    boosters: o.player.boosters,
    noise: o.player.noise,
    fanStep: o.player.fanStep,
    wallSeconds,
    cpuSeconds,
    threads: o.threads,
    made: new Date().toISOString().slice(0, 16).replace('T', ' ') + ' UTC',
  });
  writeFileSync(join(o.out, 'report.html'), html);
  writeFileSync(join(o.out, 'levels.csv'), levelsCsv(rows, o.bands));
  console.error(
    `balance: done in ${clockText(wallSeconds)} (processor time ${clockText(cpuSeconds)}); ${outliers.length} outliers; wrote ${join(o.out, 'report.html')} and ${join(o.out, 'levels.csv')}`,
  );
  for (const { row, reason } of outliers) {
    console.error(`  ${row.look} ${row.label}: ${reason} (human-like ${Math.round(row.kinds.human.winRate * 100)} %, greedy ${Math.round(row.kinds.greedy.winRate * 100)} %)`);
  }
  return 0;
}

process.exitCode = await main(process.argv.slice(2));
