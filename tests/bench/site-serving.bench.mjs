// How fast and how small zaqora-service serves a game's web build, measured beside a dedicated web
// server in the same run: Debian's nginx (nginx-light) serving the same folder, started here on a
// loopback port with a configuration written here, and stopped afterwards.
//
// Requests per second (wrk, 32 keep-alive connections, 2 threads) for the index document and the
// script, with and without `Accept-Encoding: br`; the servers take turns round by round, so a change
// in the machine's load falls on both alike, and the medians are compared. Then the bytes of a
// player's first load (every file the page asks for while it starts, as Chromium loads it from the
// service) with `br` against the uncompressed total.
// Aims on a 2-core machine, load generator included: at least 0.8x nginx for both files; the first
// load with br at most 60 % of the uncompressed bytes. Figures only: this never fails on speed.
//   SITE_BENCH_SECONDS (default 4) per wrk run, SITE_BENCH_ROUNDS (default 3), SITE_BENCH_WEB (another
//   site folder than build/web), ZAQORA_SERVICE_BIN (another service build), SITE_BENCH_ONLY=first-load.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:net';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..', '..');
const service = process.env.ZAQORA_SERVICE_BIN ?? join(root, 'build', 'server', 'zaqora-service');
const builtSite = process.env.SITE_BENCH_WEB ?? join(root, 'build', 'web');
const SECONDS = Number(process.env.SITE_BENCH_SECONDS ?? 4);
const ROUNDS = Number(process.env.SITE_BENCH_ROUNDS ?? 3);

for (const [what, found] of [
  [`${service} (make build-server)`, existsSync(service)],
  [`${builtSite} (make build-web)`, existsSync(join(builtSite, 'index.html'))],
  ['wrk (tools/debian-packages.txt)', existsSync('/usr/bin/wrk')],
  ['nginx (nginx-light, tools/debian-packages.txt)', existsSync('/usr/sbin/nginx')],
]) {
  if (!found) {
    console.error(`site serving bench: ${what} is missing`);
    process.exit(1);
  }
}

const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const freePort = () =>
  new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

/** One GET with the given headers; resolves to { status, headers, bytes } without decoding the body. */
const get = (url, headers = {}) =>
  new Promise((ok, fail) => {
    const req = request(url, { headers, agent: false }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => (bytes += chunk.length));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, bytes }));
      res.on('error', fail);
    });
    req.on('error', fail);
    req.end();
  });

async function waitForAnswer(url, child, name) {
  for (let i = 0; i < 300; i++) {
    if (child.exitCode !== null) throw new Error(`${name} stopped at start (exit ${child.exitCode})`);
    try {
      if ((await get(url)).status === 200) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} did not answer ${url}`);
}

const work = mkdtempSync(join(tmpdir(), 'zaqora-site-bench-'));
// nginx's workers run as an unprivileged user when started by root: they must reach the folder.
chmodSync(work, 0o755);
const site = join(work, 'site');
cpSync(builtSite, site, { recursive: true });
mkdirSync(join(work, 'data'));
mkdirSync(join(work, 'nginx-tmp'));
const children = [];
const stopAll = () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGTERM');
};
process.on('exit', () => {
  stopAll();
  rmSync(work, { recursive: true, force: true });
});

async function startService() {
  // The access log goes to a file, as nginx's does below.
  const log = openSync(join(work, 'service.log'), 'w');
  const child = spawn(
    service,
    ['serve', '--listen', '127.0.0.1:0', '--data', join(work, 'data'), '--site', `zaqpop=${site}`, '--threads', '2'],
    { stdio: ['ignore', 'pipe', log] },
  );
  children.push(child);
  const port = await new Promise((ok, fail) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(text);
      if (m) ok(Number(m[1]));
    });
    child.once('exit', (code) => fail(new Error(`zaqora-service stopped at start (exit ${code})`)));
  });
  child.stdout.resume();
  const base = `http://127.0.0.1:${port}/zaqpop/`;
  await waitForAnswer(base, child, 'zaqora-service');
  return base;
}

async function startNginx() {
  const port = await freePort();
  const t = join(work, 'nginx-tmp');
  // Debian's defaults where they matter (sendfile, tcp_nopush, no open-file cache), two workers for
  // two cores, the access log written per request like the service's, and the prepared gzip copies.
  const conf = `daemon off;
master_process on;
worker_processes 2;
pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log warn;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  access_log ${work}/nginx-access.log;
  gzip_static on;
  client_body_temp_path ${t}/body;
  proxy_temp_path ${t}/proxy;
  fastcgi_temp_path ${t}/fastcgi;
  uwsgi_temp_path ${t}/uwsgi;
  scgi_temp_path ${t}/scgi;
  server {
    listen 127.0.0.1:${port};
    location /zaqpop/ { alias ${site}/; }
  }
}
`;
  writeFileSync(join(work, 'nginx.conf'), conf);
  const child = spawn('/usr/sbin/nginx', ['-p', work, '-e', join(work, 'nginx-error.log'), '-c', join(work, 'nginx.conf')], {
    stdio: 'ignore',
  });
  children.push(child);
  const base = `http://127.0.0.1:${port}/zaqpop/`;
  await waitForAnswer(base, child, 'nginx');
  return base;
}

function wrk(url, headers) {
  const args = ['-t2', '-c32', `-d${SECONDS}s`];
  for (const h of headers) args.push('-H', h);
  const out = execFileSync('/usr/bin/wrk', [...args, url], { encoding: 'utf8' });
  const rate = /Requests\/sec:\s+([\d.]+)/.exec(out);
  if (!rate) throw new Error(`wrk printed no rate:\n${out}`);
  const bad = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  const errors = /Socket errors: (.*)/.exec(out);
  return { rate: Number(rate[1]), bad: bad ? Number(bad[1]) : 0, errors: errors ? errors[1] : '' };
}

console.log(`site serving: ${ROUNDS} alternating rounds of ${SECONDS} s per case; load average before: ${load()}`);
const ours = await startService();
const theirs = await startNginx();
const index = readFileSync(join(site, 'index.html'), 'utf8');
const script = /assets\/app-[0-9a-f]+\.js/.exec(index)?.[0];
if (!script) throw new Error('no script named in index.html');

const cases = [
  ['index', '', []],
  ['index, br', '', ['Accept-Encoding: br']],
  ['script', script, []],
  ['script, br', script, ['Accept-Encoding: br']],
];
const rates = new Map(cases.map(([name]) => [name, { ours: [], theirs: [] }]));
const faults = [];
const onlyFirstLoad = process.env.SITE_BENCH_ONLY === 'first-load';
for (const [name, path, headers] of onlyFirstLoad ? [] : cases) {
  // A short warm-up for both, not counted.
  for (const base of [ours, theirs]) execFileSync('/usr/bin/wrk', ['-t1', '-c4', '-d1s', base + path], { stdio: 'ignore' });
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? ['ours', 'theirs'] : ['theirs', 'ours'];
    for (const who of order) {
      const r = wrk((who === 'ours' ? ours : theirs) + path, headers);
      rates.get(name)[who].push(r.rate);
      if (r.bad || r.errors) faults.push(`${name} ${who}: ${r.bad} bad answers, socket errors ${r.errors || 'none'}`);
    }
  }
}
for (const [name, path, headers] of onlyFirstLoad ? [] : cases) {
  const hdrs = Object.fromEntries(headers.map((h) => h.split(': ')));
  const a = await get(ours + path, hdrs);
  const b = await get(theirs + path, hdrs);
  const { ours: o, theirs: t } = rates.get(name);
  console.log(
    `  ${name.padEnd(11)} zaqora-service ${median(o).toFixed(0).padStart(6)} req/s (${Math.min(...o).toFixed(0)}–${Math.max(...o).toFixed(0)}, ` +
      `${a.bytes} B ${a.headers['content-encoding'] ?? 'identity'})  nginx ${median(t).toFixed(0).padStart(6)} req/s ` +
      `(${Math.min(...t).toFixed(0)}–${Math.max(...t).toFixed(0)}, ${b.bytes} B ${b.headers['content-encoding'] ?? 'identity'})  ` +
      `ratio ${(median(o) / median(t)).toFixed(2)} (aim >= 0.80)`,
  );
}
for (const f of faults) console.log(`  fault: ${f}`);

// A player's first load: what the page asks for while it starts, as Chromium loads it.
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const asked = new Set();
try {
  const page = await browser.newPage();
  let last = Date.now();
  page.on('request', (r) => {
    last = Date.now();
    if (r.method() === 'GET' && r.url().startsWith(ours)) asked.add(r.url());
  });
  await page.goto(ours, { waitUntil: 'load' });
  // The script asks for more after the load event (pictures, the seasons calendar): wait until the
  // page has asked for nothing for two seconds, at most half a minute.
  const until = Date.now() + 30_000;
  while (Date.now() - last < 2000 && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
  await page.close();
} finally {
  await browser.close();
}
let plain = 0;
let compressed = 0;
for (const url of asked) {
  plain += (await get(url)).bytes;
  compressed += (await get(url, { 'Accept-Encoding': 'br' })).bytes;
}
console.log(
  `  first load: ${asked.size} files, ${plain} B uncompressed, ${compressed} B with br: ` +
    `${((100 * compressed) / plain).toFixed(1)} % (aim <= 60 %)`,
);
stopAll();
console.log(`load average after: ${load()}`);
