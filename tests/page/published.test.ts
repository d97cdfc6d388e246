// The game as the publisher's service serves it: under /zaqpop/ on the service's origin, with
// the service paths on that same origin.
import { expect, test } from './service';
import { watchErrors } from './game';

test('the service root leads to /zaqpop/, where every file of the page loads and the calendar is asked of the origin', async ({ page, service }) => {
  const errors = watchErrors(page);
  const failed: string[] = [];
  page.on('requestfailed', (request) => failed.push(`${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400) failed.push(`${response.url()} ${response.status()}`);
  });
  const calendar = page.waitForRequest((request) => request.url().endsWith('/seasons.json'));

  await page.goto(service.origin);
  expect(page.url()).toBe(service.site);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible({ timeout: 20_000 });
  await page.evaluate(() => document.fonts.ready);
  await expect.poll(() => page.evaluate(() => [...document.images].every((img) => img.complete && img.naturalWidth > 0))).toBe(true);
  expect(await page.evaluate(() => document.fonts.check('700 16px Fredoka'))).toBe(true);

  // The web build names the service's paths from the origin's root, not from the game's folder;
  // the service's first start wrote its starter calendar, so nothing the page asks for fails.
  const asked = await calendar;
  expect(asked.url()).toBe(`${service.origin}seasons.json`);
  expect((await asked.response())?.status()).toBe(200);
  expect(failed).toEqual([]);
  expect(errors).toEqual([]);

  // The folder without its final slash would resolve the page's relative paths from the root.
  const bare = await page.request.get(`${service.origin}zaqpop`, { maxRedirects: 0 });
  expect([301, 302, 307, 308]).toContain(bare.status());
  expect(new URL(bare.headers().location, service.origin).href).toBe(service.site);
});
