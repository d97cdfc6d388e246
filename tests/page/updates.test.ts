// The daily hello and the update check as the page runs them. The hello only leaves the
// publisher's own web page, so these pages are opened under the service host's name, which this
// browser resolves to the loopback server; and the browser is made to look like a player's,
// since a browser driven by automation never says hello.
import type { Page } from '@playwright/test';
import { expect, test } from '../double/fixture';
import config from './playwright.config';

const SERVICE_HOST = 'play.zaqora.example';
const launch = config.use?.launchOptions ?? {};
test.use({
  launchOptions: { ...launch, args: [...(launch.args ?? []), `--host-resolver-rules=MAP ${SERVICE_HOST} 127.0.0.1`] },
});

/** The served site's address under the service host's name. */
const onServiceHost = (site: string) => site.replace('127.0.0.1', SERVICE_HOST);

async function lookLikeAPlayer(page: Page): Promise<void> {
  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, 'webdriver', { configurable: true, get: () => false }));
}

/** A stand-in for the desktop shell's bridge object that offers version 0.4.0 and logs every call. */
async function fakeShellBridge(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const calls: [string, string][] = [];
    (window as unknown as { __bridgeCalls: unknown }).__bridgeCalls = calls;
    const update = { available: true, currentVersion: '0.3.2', version: '0.4.0', rawJson: {}, rid: 42 };
    (window as unknown as { __ZAQPOP__: unknown }).__ZAQPOP__ = {
      invoke(command: string, args?: unknown) {
        calls.push([command, JSON.stringify(args ?? {})]);
        if (command === 'plugin:updater|check') return Promise.resolve(update);
        if (command === 'plugin:updater|download_and_install') return new Promise(() => undefined);
        return Promise.reject('not granted');
      },
      channel: () => ({ toJSON: () => ({ __channel__: 1 }) }),
    };
  });
}

const bridgeCalls = (page: Page) => page.evaluate(() => (window as unknown as { __bridgeCalls: [string, string][] }).__bridgeCalls);

test('the hello is sent once per UTC day, with n 1 only the first time', async ({ page, site, service }) => {
  await lookLikeAPlayer(page);
  await page.clock.install({ time: new Date('2026-05-01T22:00:00Z') });
  await page.goto(onServiceHost(site));
  await expect.poll(() => service.hellos.length).toBe(1);
  expect(service.hellos[0].contentType).toMatch(/^text\/plain/);
  expect(service.hellos[0].json).toEqual({ g: 'zaqpop', p: 'web', n: 1 });
  expect(await page.evaluate(() => localStorage.getItem('zaqora.hello.zaqpop'))).toBe('2026-05-01');

  // A second start the same day says nothing.
  await page.reload();
  await expect(page.locator('#zq')).toHaveCount(1);
  await page.waitForTimeout(300);
  expect(service.hellos).toHaveLength(1);

  // Past midnight UTC it is another day.
  await page.clock.setSystemTime(new Date('2026-05-02T00:10:00Z'));
  await page.reload();
  await expect.poll(() => service.hellos.length).toBe(2);
  expect(service.hellos[1].json).toEqual({ g: 'zaqpop', p: 'web', n: 0 });
});

test('?debug sends neither the hello nor the update check', async ({ page, context, site, service }) => {
  await lookLikeAPlayer(page);
  await page.clock.install();
  await page.goto(`${onServiceHost(site)}?debug`);
  await expect(page.locator('#zq')).toHaveCount(1);

  const desktop = await context.newPage();
  await fakeShellBridge(desktop);
  await desktop.clock.install();
  await desktop.goto(`${site}?debug`);
  await expect(desktop.locator('#zq')).toHaveCount(1);

  // Well past the moment the update check would run.
  await page.clock.runFor(5000);
  await desktop.clock.runFor(5000);
  await page.waitForTimeout(300);
  expect(service.hellos).toEqual([]);
  expect(await bridgeCalls(desktop)).toEqual([]);
  await expect(desktop.locator('#zq-notice')).toHaveCount(0);
});

test('with the desktop shell\'s bridge the update check shows the notice and installs', async ({ page, site }) => {
  await fakeShellBridge(page);
  await page.goto(site);
  const notice = page.locator('#zq-notice');
  await expect(notice).toBeVisible({ timeout: 10_000 });
  await expect(notice).toContainText('Updating zaqpop to version 0.4.0…');
  await expect(notice).toContainText('This takes a few seconds. Your progress is safe.');
  const calls = await bridgeCalls(page);
  expect(calls).toEqual([
    ['plugin:updater|check', '{}'],
    ['plugin:updater|download_and_install', JSON.stringify({ rid: 42, onEvent: { __channel__: 1 } })],
  ]);
});
