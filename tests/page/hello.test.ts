// The daily hello, from the page to the service's counts. The hello only leaves the publisher's
// own web page, so pages are opened under the service host's name, which this browser resolves to
// the loopback service; and the browser is made to look like a player's, since a browser driven
// by automation never says hello.
import type { Page } from '@playwright/test';
import config from './playwright.config';
import { expect, test, type Service } from './service';

const SERVICE_HOST = 'play.zaqora.example';
const launch = config.use?.launchOptions ?? {};
test.use({
  launchOptions: { ...launch, args: [...(launch.args ?? []), `--host-resolver-rules=MAP ${SERVICE_HOST} 127.0.0.1`] },
});

/** The game's address under the service host's name. */
const onServiceHost = (site: string) => site.replace('127.0.0.1', SERVICE_HOST);

async function lookLikeAPlayer(page: Page): Promise<void> {
  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, 'webdriver', { configurable: true, get: () => false }));
}

/** Every hello this page load posts, as its body, logged as the page calls fetch. */
async function logHellos(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const log: string[] = [];
    (window as unknown as { __hellos: string[] }).__hellos = log;
    const original = window.fetch;
    window.fetch = function (input: RequestInfo | URL, init?: RequestInit) {
      if (String(input).includes('/api/hello')) log.push(String(init?.body));
      return original.call(this, input, init);
    };
  });
}
const hellosOf = (page: Page) => page.evaluate(() => (window as unknown as { __hellos: string[] }).__hellos);

/** Opens the game and waits until its services have started (the hello goes out then). */
async function open(page: Page, url: string): Promise<void> {
  await page.goto(url);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible({ timeout: 20_000 });
  await expect(page.locator('#hud .zq-bar')).toBeVisible();
}

/** The service's hello counts for zaqpop on the web: new and returning devices. */
const counted = (service: Service) => service.hellos('zaqpop', 'web');

test('the hello reaches the service once per UTC day, counted as new the first time and returning after', async ({ page, service }) => {
  const before = await counted(service);
  await lookLikeAPlayer(page);
  await logHellos(page);
  await page.clock.install({ time: new Date('2026-05-01T22:00:00Z') });
  await open(page, onServiceHost(service.site));
  expect(await hellosOf(page)).toEqual([JSON.stringify({ g: 'zaqpop', p: 'web', n: 1 })]);
  await expect.poll(() => counted(service)).toEqual({ new: before.new + 1, returning: before.returning });
  expect(await page.evaluate(() => localStorage.getItem('zaqora.hello.zaqpop'))).toBe('2026-05-01');

  // A second start the same day says nothing.
  await page.reload();
  await expect(page.locator('#hud .zq-bar')).toBeVisible();
  expect(await hellosOf(page)).toEqual([]);

  // Past midnight UTC it is another day, and this device is no longer new.
  await page.clock.setSystemTime(new Date('2026-05-02T00:10:00Z'));
  await page.reload();
  await expect(page.locator('#hud .zq-bar')).toBeVisible();
  expect(await hellosOf(page)).toEqual([JSON.stringify({ g: 'zaqpop', p: 'web', n: 0 })]);
  await expect.poll(() => counted(service)).toEqual({ new: before.new + 1, returning: before.returning + 1 });
});

const silent: { name: string; player: boolean; host: 'service' | 'loopback'; query: string }[] = [
  { name: 'diagnostic mode', player: true, host: 'service', query: '?debug' },
  { name: 'a browser driven by automation', player: false, host: 'service', query: '' },
  { name: 'a host other than the service host', player: true, host: 'loopback', query: '' },
];
for (const c of silent) {
  test(`no hello in ${c.name}`, async ({ page, service }) => {
    if (c.player) await lookLikeAPlayer(page);
    await logHellos(page);
    await open(page, (c.host === 'service' ? onServiceHost(service.site) : service.site) + c.query);
    expect(await hellosOf(page)).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('zaqora.hello.zaqpop'))).toBeNull();
  });
}
