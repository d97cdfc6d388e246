// Page tests against the real publisher's service: one `zaqora-service` per test file, on a
// loopback port it picks itself, with SQLite in a throwaway data folder and build/web/ served at
// /zaqpop/, so the page reaches /api/sync, /api/hello and /seasons.json on its own origin as it
// does on the publisher's host. ZAQORA_SERVICE_BIN names another binary than the one `make build`
// makes.
import { test as base } from '@playwright/test';
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SERVICE_BIN = resolve(ROOT, process.env.ZAQORA_SERVICE_BIN ?? 'build/native/server/zaqora-service');
const SITE_ROOT = join(ROOT, 'build', 'web');
const READY_MS = 30_000;
const STOP_MS = 20_000;

export interface Service {
  /** The service's origin with a final "/", e.g. http://127.0.0.1:41234/. */
  origin: string;
  /** The game's page on it: origin + "zaqpop/". */
  site: string;
  /** The data folder (SQLite store, seasons.json, updates/). */
  data: string;
  /** Runs a command of the same binary on the same data folder; resolves to its standard output. */
  cli(args: string[]): Promise<string>;
  /** What the store holds for a player (`players show`), or null when it does not know the id. */
  player(id: string): Promise<Record<string, any> | null>;
  /** The hello counts of a game and platform over the last week (`stats`), all days added up. */
  hellos(game: string, platform: string): Promise<{ new: number; returning: number }>;
  /** Everything the service wrote so far (access log, notices). */
  log(): string;
  /** Stops the service as an outage would, keeping its data folder and its port. */
  down(): Promise<void>;
  /** Starts it again on the same port and data folder. */
  up(): Promise<void>;
}

interface Running extends Service {
  stop(): Promise<void>;
}

interface Process {
  child: ChildProcess;
  exited: Promise<number | null>;
  origin: string;
}

/** Runs `serve` on the address and data folder; resolves once it says where it listens. */
async function launch(listen: string, data: string, lines: string[]): Promise<Process> {
  const child = spawn(SERVICE_BIN, ['serve', '--listen', listen, '--data', data, '--site', `zaqpop=${SITE_ROOT}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise<number | null>((done) => child.once('exit', (code, signal) => done(signal ? null : code)));
  createInterface({ input: child.stderr! }).on('line', (line) => lines.push(line));
  try {
    return { child, exited, origin: await listening(child, lines, exited) };
  } catch (err) {
    child.kill('SIGKILL');
    throw err;
  }
}

/** Ends the process with SIGTERM (which drains and exits 0); anything else is a fault of the service. */
async function halt(p: Process, lines: string[]): Promise<void> {
  p.child.kill('SIGTERM');
  const timer = setTimeout(() => p.child.kill('SIGKILL'), STOP_MS);
  const code = await p.exited;
  clearTimeout(timer);
  if (code !== 0) throw new Error(`zaqora-service ended with ${code === null ? 'a signal' : `exit ${code}`} after SIGTERM\n${lines.join('\n')}`);
}

async function start(): Promise<Running> {
  if (!existsSync(SERVICE_BIN)) {
    throw new Error(`zaqora-service is missing at ${SERVICE_BIN}: run \`make build\` or set ZAQORA_SERVICE_BIN`);
  }
  const data = await mkdtemp(join(tmpdir(), 'zaqora-page-'));
  const lines: string[] = [];
  let current: Process | null;
  try {
    current = await launch('127.0.0.1:0', data, lines);
  } catch (err) {
    await rm(data, { recursive: true, force: true });
    throw err;
  }
  const origin = current.origin;
  const hostPort = new URL(origin).host;
  return {
    origin,
    site: `${origin}zaqpop/`,
    data,
    cli: (args) => run([...args, '--data', data]).then((r) => r.stdout),
    async player(id) {
      const r = await run(['players', 'show', id, '--data', data], [1]);
      if (r.code === 1 && /no player/.test(r.stderr)) return null;
      if (r.code !== 0) throw new Error(`zaqora-service players show ${id}: exit ${r.code}\n${r.stderr}`);
      return JSON.parse(r.stdout);
    },
    async hellos(game, platform) {
      const { stdout } = await run(['stats', '--data', data]);
      const sum = { new: 0, returning: 0 };
      // day, game, platform, new, returning, total; a last line "all" adds them up.
      for (const line of stdout.split('\n').slice(1)) {
        const cells = line.trim().split(/\s+/);
        if (cells.length === 6 && cells[1] === game && cells[2] === platform) {
          sum.new += Number(cells[3]);
          sum.returning += Number(cells[4]);
        }
      }
      return sum;
    },
    log: () => lines.join('\n'),
    async down() {
      if (!current) return;
      const p = current;
      current = null;
      await halt(p, lines);
    },
    async up() {
      if (current) return;
      current = await launch(hostPort, data, lines);
    },
    async stop() {
      const p = current;
      current = null;
      try {
        if (p) await halt(p, lines);
      } finally {
        await rm(data, { recursive: true, force: true });
      }
    },
  };
}

/** Waits for the one line that says where the service listens; its stdout is logged after that. */
function listening(child: ChildProcess, lines: string[], exited: Promise<number | null>): Promise<string> {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`zaqora-service did not say where it listens within ${READY_MS} ms\n${lines.join('\n')}`)), READY_MS);
    let ready = false;
    createInterface({ input: child.stdout! }).on('line', (line) => {
      const found = !ready && / info listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (found) {
        ready = true;
        clearTimeout(timer);
        ok(`${found[1]}/`);
      } else {
        lines.push(line);
      }
    });
    void exited.then((code) => {
      clearTimeout(timer);
      if (!ready) fail(new Error(`zaqora-service ended (exit ${code}) before listening\n${lines.join('\n')}`));
    });
  });
}

interface Ran {
  code: number;
  stdout: string;
  stderr: string;
}

/** Runs the binary; an exit code other than 0 or those in `allowed` rejects. */
function run(args: string[], allowed: number[] = []): Promise<Ran> {
  return new Promise((ok, fail) => {
    execFile(SERVICE_BIN, args, { timeout: 30_000 }, (err, stdout, stderr) => {
      const code = err ? (typeof err.code === 'number' ? err.code : -1) : 0;
      if (code === 0 || allowed.includes(code)) ok({ code, stdout, stderr });
      else fail(new Error(`zaqora-service ${args.join(' ')}: ${err?.message}\n${stderr}`));
    });
  });
}

/**
 * `service` is this test file's running service; `site` its game page. The service lives for the
 * whole file (a new file, or a new worker after a failure, gets a fresh one), so tests share its
 * store and must make their own players.
 */
export const test = base.extend<{ service: Service; site: string }, { services: { of(file: string): Promise<Service> } }>({
  services: [
    async ({}, use) => {
      const held: { file?: string; service?: Running } = {};
      await use({
        async of(file) {
          if (held.service && held.file === file) return held.service;
          const previous = held.service;
          delete held.service;
          await previous?.stop();
          held.service = await start();
          held.file = file;
          return held.service;
        },
      });
      await held.service?.stop();
    },
    { scope: 'worker' },
  ],
  service: async ({ services }, use, testInfo) => {
    const service = await services.of(testInfo.file);
    const from = service.log().length;
    await use(service);
    if (testInfo.status !== testInfo.expectedStatus) {
      await testInfo.attach('zaqora-service log', { body: service.log().slice(from), contentType: 'text/plain' });
    }
  },
  site: async ({ service }, use) => {
    await use(service.site);
  },
});
export { expect } from '@playwright/test';
