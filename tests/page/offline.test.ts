import { expect, test } from './fixtures';
import { openGame } from './game';

test('the game does not register its offline worker on a loopback address', async ({ page, site }) => {
  // The game registers its worker at the page's load event at the latest: note every register
  // call, and mark the moment every load handler has run.
  await page.addInitScript(() => {
    const seen = window as unknown as { registers: string[]; loadDone: boolean };
    seen.registers = [];
    seen.loadDone = false;
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function (this: ServiceWorkerContainer, url, options) {
      seen.registers.push(String(url));
      return register.call(this, url, options);
    };
    addEventListener('load', () => setTimeout(() => (seen.loadDone = true)));
  });
  await openGame(page, site);
  await page.waitForFunction(() => (window as unknown as { loadDone: boolean }).loadDone);
  expect(await page.evaluate(() => (window as unknown as { registers: string[] }).registers)).toEqual([]);
  expect(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length)).toBe(0);
});

test('once installed, the offline worker starts the game without a connection', async ({ context, page, site }) => {
  test.setTimeout(120_000);
  await openGame(page, site);
  // A cache an older release left behind.
  await page.evaluate(async () => (await caches.open('zaqpop-v1')).put('./old.txt', new Response('old')));
  // The game itself registers the worker only over HTTPS on a real host; register it here.
  await page.evaluate(async () => {
    await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
  });
  // The cache is named after the build's content, and the old one is gone once the worker runs.
  const script = await (await page.request.get(site + 'sw.js')).text();
  const name = /const CACHE = '(zaqpop-[0-9a-f]{8})'/.exec(script)?.[1];
  expect(name).toBeTruthy();
  await expect
    .poll(() => page.evaluate(async () => (await caches.keys()).join()), { timeout: 10_000 })
    .toBe(name);
  await expect
    .poll(() => page.evaluate(async (n) => (await (await caches.open(n)).keys()).length, name!), { timeout: 10_000 })
    .toBeGreaterThan(5);
  await page.reload();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();

  await context.setOffline(true);
  await page.reload();
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 1');
  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 1');
  await context.setOffline(false);
});
