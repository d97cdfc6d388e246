// Frame rate and main-thread time per displayed frame of the built game in headless Chromium at
// 1100×800, in eight cases: the idle world map, the level start card open over it, sweeping the
// aim across the board in level 1 and the pause card open over the level, each with the seasonal
// particles off (reduced motion) and on (winter: snow). A card should run as smoothly as the map.
//
// Two figures per case, both divided by the frames the page displayed in the same stretch:
// - task: the browser's own main-thread task time (CDP Performance metrics). It is wall-clock
//   time, so it includes the main thread waiting on the compositor and being descheduled when
//   the machine is busy.
// - cpu: the main thread's CPU time over the same stretch, from a trace of its top-level tasks.
//   It is what the page itself costs, and holds steady under load where `task` does not.
// Each case runs BENCH_RUNS times (default 3) and the median is printed, with the load average
// before and after. Run after `node tools/build-web.mjs`; BENCH_SITE serves another copy of the
// built site instead of build/web (so a rebuild elsewhere cannot change it mid-run).
import { chromium } from 'playwright-core';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { serveSite } from '../../tools/serve.mjs';

const SECONDS = 4;
const RUNS = Math.max(1, Number(process.env.BENCH_RUNS) || 3);
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** CPU and wall milliseconds of the renderer main thread's outermost traced tasks. */
function mainThreadTime(traceBuffer) {
  const events = JSON.parse(traceBuffer.toString()).traceEvents;
  const main = new Set();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain') main.add(`${e.pid}:${e.tid}`);
  }
  const tasks = events
    .filter((e) => e.ph === 'X' && e.tdur !== undefined && main.has(`${e.pid}:${e.tid}`))
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  let cpu = 0;
  const openUntil = new Map();
  for (const e of tasks) {
    const key = `${e.pid}:${e.tid}`;
    if ((openUntil.get(key) ?? 0) > e.ts) continue; // nested inside a task already counted
    openUntil.set(key, e.ts + e.dur);
    cpu += e.tdur / 1000;
  }
  return cpu;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/** Waits until the still behind an open card holds the display's picture (where the build makes one). */
async function stillReady(page) {
  await page.waitForFunction(
    () => !document.body.classList.contains('m3-shaded') || document.body.classList.contains('m3-hud-still'),
    null,
    { timeout: 20_000, polling: 100 },
  );
}

/**
 * One pass over both cases of one setting: the idle map, then aiming in level 1. With `reduce`
 * the page asks for reduced motion, which keeps the seasonal particles off.
 */
async function pass(browser, url, reduce) {
  const page = await browser.newPage({
    viewport: { width: 1100, height: 800 },
    reducedMotion: reduce ? 'reduce' : 'no-preference',
  });
  await page.addInitScript(() => {
    localStorage.setItem('zaqpop.debug', '1');
    // The first-play controls card has been seen: the level itself is measured.
    localStorage.setItem('zaqpop.controls', '["bubble","pop","orb"]');
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');

  // Diagnostic mode (the stored switch) lets `season` fix the calendar on winter, so the effect is
  // snow whatever the date; page.clock would wrap every timer and frame callback and cost time.
  await page.goto(`${url}?season=winter`);
  await page.waitForSelector('#hud.m3-maphud');
  await page.waitForTimeout(1500); // pictures and fonts settle

  // Counts displayed frames from inside the page.
  await page.evaluate(() => {
    const w = /** @type {any} */ (window);
    w.benchFrames = 0;
    const tick = () => {
      w.benchFrames++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });

  async function measure(during) {
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
      return { task: get('TaskDuration'), script: get('ScriptDuration') };
    };
    await browser.startTracing(page, { categories: ['toplevel'] });
    const frames0 = await page.evaluate(() => /** @type {any} */ (window).benchFrames);
    const m0 = await metric();
    const t0 = Date.now();
    await during(t0);
    const seconds = (Date.now() - t0) / 1000;
    const m1 = await metric();
    const frames = Math.max(1, (await page.evaluate(() => /** @type {any} */ (window).benchFrames)) - frames0);
    const cpu = mainThreadTime(await browser.stopTracing());
    return {
      fps: frames / seconds,
      task: ((m1.task - m0.task) * 1000) / frames,
      script: ((m1.script - m0.script) * 1000) / frames,
      cpu: cpu / frames,
    };
  }

  const wait = async (t0) => {
    while (Date.now() - t0 < SECONDS * 1000) await page.waitForTimeout(250);
  };
  const idle = await measure(wait);

  // The start card of level 1 open over the map: its shade shows the map, the display and the
  // particles blurred and darkened.
  await page.click('#hud [data-a=play]');
  await page.waitForSelector('#ui .m3-card');
  await page.waitForTimeout(600); // the card's entrance is over
  await stillReady(page);
  const card = await measure(wait);

  // Into level 1, then hold the pointer down above the shooter and sweep it from side to side.
  // The pointer goes in as raw input events, as a real mouse would: Playwright's own mouse runs
  // its drag-and-drop helper script in the page on every move while a button is held, which
  // would count against the game.
  await page.click('#ui [data-a=go]');
  await page.waitForSelector('#hud.m3-playhud');
  await page.waitForTimeout(800);
  const Sx = 550;
  const Sy = 639;
  const mouse = (type, x, y) =>
    cdp.send('Input.dispatchMouseEvent', {
      type,
      x,
      y,
      button: 'left',
      buttons: type === 'mouseReleased' ? 0 : 1,
      clickCount: type === 'mouseMoved' ? 0 : 1,
    });
  await mouse('mouseMoved', Sx, Sy - 200);
  await mouse('mousePressed', Sx, Sy - 200);
  const aiming = await measure(async (t0) => {
    while (Date.now() - t0 < SECONDS * 1000) {
      const phase = ((Date.now() - t0) / 1000) * 1.3;
      const a = -Math.PI / 2 + Math.sin(phase) * 1.3;
      await mouse('mouseMoved', Sx + Math.cos(a) * 260, Sy + Math.sin(a) * 260);
      await page.waitForTimeout(16);
    }
  });
  // Let go below the shooter so nothing is fired.
  await mouse('mouseMoved', Sx, Sy + 40);
  await mouse('mouseReleased', Sx, Sy + 40);
  if (await page.evaluate(() => document.querySelector('#hud .m3-playhud, #hud.m3-playhud') === null)) {
    throw new Error('page bench: the level ended during the aim sweep');
  }
  // The pause card over the level.
  await page.click('#hud [data-a=pause]');
  await page.waitForSelector('#ui .m3-card');
  await page.waitForTimeout(600);
  await stillReady(page);
  const paused = await measure(wait);
  await page.close();
  return { idle, card, aiming, paused };
}

/** Brotli size of every file of the site (identical files once, as the shell stores them) and of the script. */
function siteSizes(root) {
  const seen = new Set();
  let site = 0;
  let script = 0;
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) {
        walk(path);
        continue;
      }
      const bytes = readFileSync(path);
      const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
      if (/^app-.*\.js$/.test(entry.name)) script += packed;
      const hash = createHash('sha256').update(bytes).digest('hex');
      if (seen.has(hash)) continue;
      seen.add(hash);
      site += packed;
    }
  };
  walk(root);
  return { site, script };
}

function report(label, samples) {
  const pick = (key) => median(samples.map((s) => s[key]));
  const spread = (key) => {
    const xs = samples.map((s) => s[key]);
    return `${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)}`;
  };
  console.log(
    `  ${label.padEnd(10)} ${pick('fps').toFixed(1).padStart(5)} frames/s  ` +
      `task ${pick('task').toFixed(2)} ms/frame (${spread('task')})  ` +
      `cpu ${pick('cpu').toFixed(2)} ms/frame (${spread('cpu')})  ` +
      `script ${pick('script').toFixed(2)} ms/frame`,
  );
}

const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`median of ${RUNS} run(s) of ${SECONDS} s each; load average before: ${load()}`);
const server = await serveSite(process.env.BENCH_SITE ? { siteRoot: process.env.BENCH_SITE } : {});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS });
try {
  const only = process.env.BENCH_ONLY; // 'alone' or 'fx' runs just that setting
  const settings = [true, false].filter((reduce) => !((only === 'alone' && !reduce) || (only === 'fx' && reduce)));
  // The settings take turns, so a change in the machine's load falls on both alike.
  const runs = new Map(settings.map((reduce) => [reduce, []]));
  for (let i = 0; i < RUNS; i++) for (const reduce of settings) runs.get(reduce).push(await pass(browser, server.url, reduce));
  for (const reduce of settings) {
    console.log(reduce ? 'game alone (reduced motion: no seasonal particles)' : 'with the seasonal particles (snow)');
    report('idle map', runs.get(reduce).map((r) => r.idle));
    report('map card', runs.get(reduce).map((r) => r.card));
    report('aiming', runs.get(reduce).map((r) => r.aiming));
    report('pause card', runs.get(reduce).map((r) => r.paused));
  }
  for (const reduce of settings) {
    const fps = (kase) => median(runs.get(reduce).map((r) => r[kase].fps));
    console.log(
      `cards against the idle map (${reduce ? 'no particles' : 'snow'}): map card ${fps('card').toFixed(1)} frames/s, ` +
        `pause card ${fps('paused').toFixed(1)}, map ${fps('idle').toFixed(1)} (target: the same as the map)`,
    );
  }
  if (settings.length === 2) {
    const cpu = (reduce, kase) => median(runs.get(reduce).map((r) => r[kase].cpu));
    const task = (reduce, kase) => median(runs.get(reduce).map((r) => r[kase].task));
    console.log('the seasonal particles against the game alone (main-thread cpu per frame):');
    console.log(
      `  aiming      with ${cpu(false, 'aiming').toFixed(2)} ms, alone ${cpu(true, 'aiming').toFixed(2)} ms: ` +
        `ratio ${(cpu(false, 'aiming') / cpu(true, 'aiming')).toFixed(2)} (target <= 1.30; task time ratio ` +
        `${(task(false, 'aiming') / task(true, 'aiming')).toFixed(2)})`,
    );
    console.log(
      `  idle map    with ${cpu(false, 'idle').toFixed(2)} ms (target <= 1.20 ms), alone ${cpu(true, 'idle').toFixed(2)} ms: ` +
        `ratio ${(cpu(false, 'idle') / cpu(true, 'idle')).toFixed(2)}`,
    );
  }
  const sizes = siteSizes(process.env.BENCH_SITE ?? join(import.meta.dirname, '..', '..', 'build', 'web'));
  console.log(
    `site, brotli: ${(sizes.site / 1048576).toFixed(2)} MiB (reference about 0.5 MB, ratio ${(sizes.site / 500_000).toFixed(2)}); ` +
      `script ${(sizes.script / 1024).toFixed(1)} KiB (reference about 35 KB, ratio ${(sizes.script / 35_000).toFixed(2)})`,
  );
} finally {
  await browser.close();
  await server.close();
}
console.log(`load average after: ${load()}`);
