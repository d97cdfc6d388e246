// Runs jobs on worker threads, one job per thread at a time, so a fast thread takes the next job
// while a slow one is still busy. The worker is bundled from its TypeScript source at start.
import type * as Esbuild from 'esbuild';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { Worker } from 'node:worker_threads';
import { runJob, type Job, type JobFigures } from './job';

/** The repository root: the nearest folder up from the working directory with a package.json. */
function repoRoot(): string {
  let dir = process.cwd();
  while (!existsSync(join(dir, 'package.json'))) {
    const up = dirname(dir);
    if (up === dir) throw new Error('run the balance tool inside the repository');
    dir = up;
  }
  return dir;
}

async function bundleWorker(into: string): Promise<string> {
  const root = repoRoot();
  // Loaded from the repository: this module itself may run from a bundle in a temporary folder.
  const esbuild = createRequire(join(root, 'package.json'))('esbuild') as typeof Esbuild;
  const outfile = join(into, 'worker.mjs');
  await esbuild.build({
    entryPoints: [resolve(root, 'tools/balance/worker.ts')],
    bundle: true,
    platform: 'node',
    format: 'esm',
    packages: 'external',
    outfile,
    logLevel: 'error',
  });
  return outfile;
}

/** Called after every finished job with the figures and the count done so far. */
export type OnDone = (figures: JobFigures, done: number) => void;

/**
 * The figures of every job, in job order. With `threads` 0 the jobs run on this thread, one
 * after another; otherwise on that many worker threads (at most one per job).
 */
export async function runJobs(jobs: readonly Job[], threads: number, onDone: OnDone = () => {}): Promise<JobFigures[]> {
  const out = new Map<number, JobFigures>();
  const finish = (figures: JobFigures) => {
    out.set(figures.id, figures);
    onDone(figures, out.size);
  };
  if (threads <= 0) {
    for (const job of jobs) finish(runJob(job));
  } else {
    const dir = mkdtempSync(join(tmpdir(), 'zaqpop-balance-'));
    try {
      const file = await bundleWorker(dir);
      const queue = [...jobs];
      const workers = Array.from({ length: Math.min(threads, jobs.length) }, () => new Worker(file));
      await Promise.all(
        workers.map(
          (worker) =>
            new Promise<void>((done, fail) => {
              let idle = false;
              const feed = () => {
                const job = queue.shift();
                if (job) worker.postMessage(job);
                else {
                  idle = true;
                  void worker.terminate().then(() => done());
                }
              };
              worker.on('message', (figures: JobFigures) => {
                finish(figures);
                feed();
              });
              worker.on('error', (error) => {
                for (const other of workers) void other.terminate();
                fail(error);
              });
              worker.on('exit', (code) => {
                if (!idle) fail(new Error(`a balance worker stopped early (exit code ${code})`));
              });
              feed();
            }),
        ),
      );
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  return jobs.map((job) => {
    const figures = out.get(job.id);
    if (!figures) throw new Error(`no figures for job ${job.id}`);
    return figures;
  });
}
