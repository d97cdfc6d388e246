// Frame rate and main-thread time per displayed frame of the built game in headless Chromium at
// 1100×800: while the player sweeps the aim across the board, and on the idle world map.
// Main-thread time comes from the browser's own metrics (task and script time), divided by the
// frames the page displayed in the same stretch. Run after `node tools/build-web.mjs`.
import { chromium } from 'playwright-core';
import { serveSite } from '../../tools/serve.mjs';

const SECONDS = 5;
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * One run: the idle map, then aiming in level 1. With `reduce` the page is asked for reduced
 * motion, which keeps the seasonal particles off, so the figures are the game's own.
 */
async function run(browser, url, reduce) {
  console.log(reduce ? 'game alone (reduced motion: no seasonal particles)' : 'with the seasonal particles');
  const page = await browser.newPage({
    viewport: { width: 1100, height: 800 },
    reducedMotion: reduce ? 'reduce' : 'no-preference',
  });
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');

  await page.goto(url);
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

  async function measure(label, during) {
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
      return { task: get('TaskDuration'), script: get('ScriptDuration') };
    };
    const frames0 = await page.evaluate(() => /** @type {any} */ (window).benchFrames);
    const m0 = await metric();
    const t0 = Date.now();
    await during(t0);
    const seconds = (Date.now() - t0) / 1000;
    const m1 = await metric();
    const frames = (await page.evaluate(() => /** @type {any} */ (window).benchFrames)) - frames0;
    const perFrame = (s) => ((s * 1000) / Math.max(1, frames)).toFixed(2);
    console.log(
      `  ${label.padEnd(10)} ${(frames / seconds).toFixed(1).padStart(5)} frames/s  ` +
        `task ${perFrame(m1.task - m0.task)} ms/frame  script ${perFrame(m1.script - m0.script)} ms/frame  ` +
        `(${frames} frames in ${seconds.toFixed(1)} s)`,
    );
  }

  await measure('idle map', async (t0) => {
    while (Date.now() - t0 < SECONDS * 1000) await page.waitForTimeout(250);
  });

  // Into level 1, then hold the pointer down above the shooter and sweep it from side to side.
  await page.click('#hud [data-a=play]');
  await page.click('#ui [data-a=go]');
  await page.waitForSelector('#hud.m3-playhud');
  await page.waitForTimeout(800);
  const Sx = 550;
  const Sy = 639;
  await page.mouse.move(Sx, Sy - 200);
  await page.mouse.down();
  await measure('aiming', async (t0) => {
    while (Date.now() - t0 < SECONDS * 1000) {
      const phase = ((Date.now() - t0) / 1000) * 1.3;
      const a = -Math.PI / 2 + Math.sin(phase) * 1.3;
      await page.mouse.move(Sx + Math.cos(a) * 260, Sy + Math.sin(a) * 260);
      await page.waitForTimeout(16);
    }
  });
  // Let go below the shooter so nothing is fired.
  await page.mouse.move(Sx, Sy + 40);
  await page.mouse.up();
  await page.close();
}

const server = await serveSite({});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS });
try {
  await run(browser, server.url, true);
  await run(browser, server.url, false);
} finally {
  await browser.close();
  await server.close();
}
