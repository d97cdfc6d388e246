// The player key as a player meets it: making a key, taking it to a second device, mistyped and
// unknown keys, a service that is down, and the sync when the page is hidden.
import type { Page } from '@playwright/test';
import { expect, test } from '../double/fixture';
import { openGame } from './game';

const WALLET = 'zaqora.zq.zaqpop';
const KEY_SHAPE = /^ZAQ(-[0-9A-HJKMNP-TV-Z]{5}){4}$/;
const TOAST = {
  welcome: 'Welcome back! Your things from that key are here.',
  notFound: 'That key was not found. Check it and try again.',
  offline: 'No connection right now. Try again in a moment.',
};

/** Stores a wallet (and any other keys) before the page's script runs, on first load only. */
async function seed(page: Page, wallet: Record<string, unknown>, extra: Record<string, string> = {}): Promise<void> {
  const record = { v: 1, gems: 0, inv: [], eq: {}, fx: 'auto', daily: { last: '', step: 0, total: 0 }, seasons: {}, synced: false, seq: 0, pend: 0, ...wallet };
  await page.addInitScript(
    ([key, text, more]) => {
      if (localStorage.getItem(key) !== null) return;
      localStorage.setItem(key, text);
      for (const [k, v] of Object.entries(more)) localStorage.setItem(k, v);
    },
    [WALLET, JSON.stringify(record), extra] as const,
  );
}

async function storedWallet(page: Page): Promise<Record<string, any>> {
  return JSON.parse((await page.evaluate((k) => localStorage.getItem(k), WALLET)) ?? 'null');
}

async function openKeyTab(page: Page): Promise<void> {
  await page.click('#hud [data-zq=shop]');
  await page.click('#zq [data-zq=tab][data-arg=key]');
  await expect(page.locator('#zq-keyin')).toBeVisible();
}

const lastToast = (page: Page) => page.locator('#zq-toasts .zq-toast').last();

test('a made key shows and syncs; a second device typing it loosely gets the gems and looks', async ({ page, site, service, browser }) => {
  await seed(page, { gems: 150, pend: 150, inv: ['aurora-board'] });
  await openGame(page, site);
  await openKeyTab(page);
  await page.click('#zq [data-zq=makekey]');

  const keyText = page.locator('#zq-keytext');
  await expect(keyText).toHaveText(KEY_SHAPE);
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);
  const id = await page.evaluate(() => localStorage.getItem('zaqora.player'));
  expect(id).toMatch(/^zk_[0-9a-z]{20}$/);
  expect(service.syncs).toHaveLength(1);
  expect(service.syncs[0].contentType).toBe('application/json');
  expect(service.syncs[0].json).toMatchObject({ game: 'zaqpop', delta: 150, seq: 1, join: false, player: id, inv: ['aurora-board'] });
  expect(service.players.get(id!)).toMatchObject({ gems: 150, inv: ['aurora-board'] });
  expect(await storedWallet(page)).toMatchObject({ gems: 150, pend: 0, seq: 1 });
  const shown = (await keyText.textContent()) ?? '';

  // Another device with 20 gems of its own.
  const other = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const second = await other.newPage();
  await seed(second, { gems: 20, pend: 20 });
  await openGame(second, site);
  await openKeyTab(second);
  await second.fill('#zq-keyin', shown.toLowerCase().replace(/-/g, ' '));
  await second.click('#zq [data-zq=usekey]');
  await expect(lastToast(second)).toHaveText(TOAST.welcome);
  await expect(second.locator('#zq-keytext')).toHaveText(shown);
  await expect(second.locator('#zq .zq-head .zq-gems')).toHaveText('170');
  expect(await second.evaluate(() => [localStorage.getItem('zaqora.player'), localStorage.getItem('zaqora.keyon')])).toEqual([id, '1']);
  expect(await storedWallet(second)).toMatchObject({ gems: 170, pend: 0, inv: ['aurora-board'], synced: true, seq: 1 });
  expect(service.syncs[1].json).toMatchObject({ delta: 20, seq: 1, join: true, player: id });
  expect(service.players.get(id!)?.gems).toBe(170);

  // The joined look can be used at once on the second device.
  await second.click('#zq [data-zq=tab][data-arg=looks]');
  await expect(second.locator('#zq .zq-item.own [data-zq=equip][data-arg=aurora-board]')).toBeVisible();
  await other.close();
});

test('an unknown key and a service that is down each get their toast and change nothing', async ({ page, site, service }) => {
  await seed(page, { gems: 40, pend: 40 });
  await openGame(page, site);
  await openKeyTab(page);

  await page.fill('#zq-keyin', 'ZAQ-ABCDE-FGHJK-MNPQR-STVWX');
  await page.click('#zq [data-zq=usekey]');
  await expect(lastToast(page)).toHaveText(TOAST.notFound);
  expect(service.syncs.at(-1)?.json).toMatchObject({ join: true, player: 'zk_abcdefghjkmnpqrstvwx', delta: 40 });

  service.down = true;
  await page.fill('#zq-keyin', 'zaq abcde fghjk mnpqr stvwx');
  await page.press('#zq-keyin', 'Enter');
  await expect(lastToast(page)).toHaveText(TOAST.offline);

  await page.fill('#zq-keyin', 'not a key');
  await page.click('#zq [data-zq=usekey]');
  await expect(lastToast(page)).toHaveText('That does not look like a zaqora key. It starts with ZAQ-.');

  expect(await storedWallet(page)).toMatchObject({ gems: 40, pend: 40, synced: false });
  expect(await page.evaluate(() => [localStorage.getItem('zaqora.keyon'), localStorage.getItem('zaqora.player')])).toEqual([null, null]);
  await expect(page.locator('#zq [data-zq=makekey]')).toBeVisible();
});

test('hiding the page sends one keep-alive sync when the wallet changed, and none when it did not', async ({ page, site, service }) => {
  // Every sync request's keep-alive flag, as the page asked for it.
  await page.addInitScript(() => {
    const log: boolean[] = [];
    (window as unknown as { __syncKeepalive: boolean[] }).__syncKeepalive = log;
    const original = window.fetch;
    window.fetch = function (input: RequestInfo | URL, init?: RequestInit) {
      if (String(input).includes('/api/sync')) log.push(init?.keepalive === true);
      return original.call(this, input, init);
    };
  });
  await seed(page, { gems: 30, pend: 30 }, { 'zaqora.keyon': '1', 'zaqora.player': 'zk_0123456789abcdefghjk' });
  await openGame(page, site);
  const hide = () =>
    page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    });
  const keepalives = () => page.evaluate(() => (window as unknown as { __syncKeepalive: boolean[] }).__syncKeepalive);

  // The sync shortly after start, with the key on.
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);
  expect(service.syncs).toHaveLength(1);

  await hide();
  await page.waitForTimeout(500);
  expect(service.syncs).toHaveLength(1);

  // The daily gift changes the wallet: the next hide carries it.
  await page.click('#hud [data-zq=daily]');
  await page.click('#zq [data-zq=take-daily]');
  await hide();
  await expect.poll(() => service.syncs.length).toBe(2);
  expect(service.syncs[1].json).toMatchObject({ delta: 10, seq: 2, join: false });
  expect(await keepalives()).toEqual([false, true]);
  await page.waitForTimeout(300);
  expect(service.syncs).toHaveLength(2);
  expect(service.players.get('zk_0123456789abcdefghjk')?.gems).toBe(40);
});
