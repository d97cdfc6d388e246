import { expect, test } from './fixtures';
import { openGame } from './game';

test('the game does not register its offline worker on a loopback address', async ({ page, site }) => {
  await openGame(page, site);
  await page.waitForTimeout(300);
  expect(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length)).toBe(0);
});

test('once installed, the offline worker starts the game without a connection', async ({ context, page, site }) => {
  await openGame(page, site);
  // The game itself registers the worker only over HTTPS on a real host; register it here.
  await page.evaluate(async () => {
    await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
  });
  await expect
    .poll(() => page.evaluate(async () => (await caches.keys()).join()), { timeout: 10_000 })
    .toBe('zaqpop-v1');
  await expect
    .poll(() => page.evaluate(async () => (await (await caches.open('zaqpop-v1')).keys()).length), { timeout: 10_000 })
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
