// Prints what the player services cost a page that is otherwise idle, in headless Chromium on the
// built site: the document watcher's share of element changes (changes inside the watched body
// against the same changes in the document outside the body, which nothing watches), and the
// main-thread time of frame callbacks per frame with the falling effect on and off.
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../../tools/serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
if (!existsSync(join(root, 'build', 'web', 'index.html'))) {
  console.error('services bench: build/web is missing; run make build-web first');
  process.exit(1);
}

const WINTER_DAY = new Date(2026, 11, 15, 12);
const server = await serveSite({});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});

async function openPage(fx) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.clock.setFixedTime(WINTER_DAY);
  await page.addInitScript((setting) => {
    localStorage.setItem('zaqpop.debug', '1');
    localStorage.setItem('zaqora.zq.zaqpop', JSON.stringify({ v: 1, fx: setting }));
    // Time every frame callback of the page.
    const raf = window.requestAnimationFrame.bind(window);
    window.__frameMs = 0;
    window.requestAnimationFrame = (run) =>
      raf((t) => {
        const start = performance.now();
        run(t);
        window.__frameMs += performance.now() - start;
      });
  }, fx);
  await page.goto(server.url);
  await page.waitForSelector('#hud.m3-maphud');
  await page.waitForTimeout(500);
  return page;
}

/** Mean milliseconds of frame callbacks per displayed frame over two seconds. */
async function frameCost(page) {
  return page.evaluate(async () => {
    window.__frameMs = 0;
    let frames = 0;
    const until = performance.now() + 2000;
    await new Promise((done) => {
      const count = () => {
        frames++;
        if (performance.now() < until) requestAnimationFrame(count);
        else done();
      };
      requestAnimationFrame(count);
    });
    return window.__frameMs / frames;
  });
}

/** Microseconds per element change in the body (watched) and beside it (unwatched). */
async function changeCost(page) {
  return page.evaluate(async () => {
    const round = async (parent) => {
      const start = performance.now();
      for (let i = 0; i < 2000; i++) {
        const div = document.createElement('div');
        div.innerHTML = '<span class="m3-goal"><b>12</b></span>';
        parent.appendChild(div);
        // Let the watcher run after each change, as it does between the host's redraws.
        await Promise.resolve();
        div.remove();
        await Promise.resolve();
      }
      return ((performance.now() - start) * 1000) / 4000;
    };
    await round(document.documentElement);
    const unwatched = await round(document.documentElement);
    const watched = await round(document.body);
    return { watched, unwatched };
  });
}

const on = await openPage('auto');
const off = await openPage('off');
const change = await changeCost(off);
const effectOn = await frameCost(on);
const effectOff = await frameCost(off);
console.log(`element change, watched body:   ${change.watched.toFixed(2)} µs`);
console.log(`element change, outside body:   ${change.unwatched.toFixed(2)} µs`);
console.log(`watcher overhead ratio:         ${(change.watched / change.unwatched).toFixed(2)}`);
console.log(`frame callbacks, effect on:     ${effectOn.toFixed(3)} ms per frame (35 snowflakes)`);
console.log(`frame callbacks, effect off:    ${effectOff.toFixed(3)} ms per frame`);

await browser.close();
await server.close();
