// The update check as the page runs it inside the desktop shell, with a stand-in for the shell's
// bridge. (The daily hello is in hello.test.ts, against the real service.)
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';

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

test('?debug runs no update check', async ({ page, context, site }) => {
  // The same start without ?debug, as the control: its check shows when the other's would have.
  const control = await context.newPage();
  for (const [p, query] of [[page, '?debug'], [control, '']] as const) {
    await fakeShellBridge(p);
    await p.clock.install();
    await p.goto(site + query);
    await expect(p.locator('#zq')).toHaveCount(1);
  }
  // Well past the moment the update check runs.
  await page.clock.runFor(5000);
  await control.clock.runFor(5000);
  await expect.poll(() => bridgeCalls(control)).toContainEqual(['plugin:updater|check', '{}']);
  expect(await bridgeCalls(page)).toEqual([]);
  await expect(page.locator('#zq-notice')).toHaveCount(0);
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
