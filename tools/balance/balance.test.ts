import { describe, expect, it } from 'vitest';
import { Normal, type Cell, type LevelRecord } from '../../web/rules';
import { levelsCsv } from './csv';
import { runJob, type Job } from './job';
import { defaults, parseOptions } from './options';
import { findOutliers } from './outliers';
import { levelRow, planJobs } from './plan';
import { runJobs } from './pool';
import { Progress } from './progress';
import { reportHtml, type RunInfo } from './report';

const TODAY = '2026-03-01';

const run: RunInfo = {
  levels: 3, games: 2, seed: 1, boosters: false, noise: 0.3, fanStep: 0.5,
  wallSeconds: 1, cpuSeconds: 1, threads: 2, made: 'test',
};

/**
 * Built to be unwinnable: 22 bubbles and 5 shots can remove at most 27 bubbles, and the goal asks
 * for 40; no ceiling press brings more.
 */
const unwinnable: LevelRecord = {
  n: 1,
  moves: 5,
  goals: [{ kind: 'clear', need: 40, have: 0 }],
  colors: 3,
  rows: ['00112200112', '2200112200.'].map((text) => [...text].map((ch): Cell | null => (ch === '.' ? null : { c: Number(ch), k: Normal }))),
  press: 0,
  stars: [100, 200, 300],
  seed: 9,
};

describe('a balance run', () => {
  it('plays 3 levels × 2 games of every look the same on worker threads as on the main thread', async () => {
    const options = { ...defaults(TODAY), levels: 3, games: 2 };
    const jobs = planJobs(options);
    expect(jobs.map((j) => `${j.look} ${j.label}`)).toEqual(['pop 1', 'pop 2', 'pop 3', 'bubble 1', 'bubble 2', 'bubble 3', 'orb 1', 'orb 2', 'orb 3']);
    let reported = 0;
    const threaded = await runJobs([...jobs].reverse(), 2, () => reported++);
    expect(reported).toBe(jobs.length);
    const local = await runJobs(jobs, 0);
    expect(new Map(threaded.map((f) => [f.id, f]))).toEqual(new Map(local.map((f) => [f.id, f])));

    const rows = jobs.map((job, i) => levelRow(job, local[i]));
    for (const row of rows) {
      for (const f of Object.values(row.kinds)) {
        expect(f.games).toBe(2);
        expect(f.avgStars).toBeGreaterThanOrEqual(0);
        expect(f.avgStars).toBeLessThanOrEqual(3);
        expect(f.winRate).toBe(f.wins / 2);
      }
    }
    expect(rows[0]).toMatchObject({ look: 'pop', label: '1', balance: 'f', goal: 'clear', need: 41, moves: 33, bubbles: 55 });

    const outliers = findOutliers(rows, options.bands);
    const csv = levelsCsv(rows, options.bands).trimEnd().split('\n');
    expect(csv).toHaveLength(1 + rows.length * 2);
    expect(csv[1]).toMatch(/^pop,1,0,f,clear,41,3,55,33,0,greedy,2,/);

    const html = reportHtml(options.looks, rows, outliers, options.bands, run);
    expect(html.match(/<svg /g)).toHaveLength(3);
    expect(html).toContain('target for the human-like player 85 %–100 %');
    // Self-contained: nothing for the browser to fetch or run.
    expect(html).not.toMatch(/https?:|src=|href=|url\(|<script|<link|@import/i);
  }, 240_000);

  it('reports a level built to be unwinnable as an outlier, and a winnable one in its band not', () => {
    const winnable: LevelRecord = { ...unwinnable, moves: 10, goals: [{ kind: 'clear', need: 3, have: 0 }] };
    const job = (level: LevelRecord, label: string): Job => ({
      id: 0, look: 'fixture', label, level, games: 3, seed: 1, player: defaults(TODAY).player, stock: { bomb: 0, rainbow: 0 },
    });
    const rows = [job(unwinnable, '1'), job(winnable, '2')].map((j) => levelRow(j, runJob(j)));
    const outliers = findOutliers(rows, { fixture: [0.5, 1] });
    expect(outliers.map((o) => [o.row.label, o.reason])).toEqual([['1', 'unwon']]);
    expect(reportHtml(['fixture'], rows, outliers, { fixture: [0.5, 1] }, run)).toContain('no simulated player won');
  });

  it.each([
    [['--levels', '0'], /--levels/],
    [['--looks', 'pop,gold'], /unknown look gold/],
    [['--band', 'orb=80-30'], /--band/],
    [['--daily-from', '1.3.2026'], /--daily-from/],
    [['--colour'], /colour/],
  ])('refuses %j', (args, message) => {
    expect(() => parseOptions(args, TODAY)).toThrow(message);
  });

  it('reads bands in percent and keeps the other defaults', () => {
    const o = parseOptions(['--band', 'orb=40-60', '--looks', 'orb,pop', '--boosters', '--daily', '2', '--daily-from', '2024-12-31'], TODAY);
    expect(o.bands).toEqual({ pop: [0.85, 1], bubble: [0.55, 0.9], orb: [0.4, 0.6] });
    expect(o.looks).toEqual(['pop', 'orb']);
    expect(o.player.boosters).toBe(true);
    // The daily level of 2025-01-01 is level 32, with its board seeded by the day's hash.
    const jobs = planJobs({ ...o, levels: 1 }).map((j) => [j.look, j.label, j.level.n, j.level.seed]);
    expect(jobs.slice(0, 2)).toEqual([['pop', '1', 1, 130], ['orb', '1', 1, 142]]);
    expect(jobs.slice(2).map((j) => j.slice(0, 2))).toEqual([['pop', '2024-12-31'], ['pop', '2025-01-01'], ['orb', '2024-12-31'], ['orb', '2025-01-01']]);
    expect(jobs[3].slice(2)).toEqual([32, 3981029544]);
  });

  it('estimates the time left from the share of work done', () => {
    let now = 0;
    const progress = new Progress(4, 100, { now: () => now });
    expect(progress.left()).toBeNull();
    now = 30_000;
    progress.done(25);
    expect(progress.left()).toBe(90);
    expect(progress.line()).toBe(' 25 % · 1/4 levels · 30 s so far · about 1 min 30 s left');
  });
});
