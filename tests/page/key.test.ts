// The player key as a player meets it, against the real service: making a key, taking it to a
// second device, mistyped and unknown keys, a service that cannot be reached, an answer lost on
// the way back, and the sync when the page is hidden.
import type { Page } from '@playwright/test';
import { openGame } from './game';
import { expect, test, type Service } from './service';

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

/** A fresh made-on-device player id, so tests sharing one service never meet. */
function madeId(): string {
  const alphabet = '0123456789abcdefghjkmnpqrstvwxyz';
  return 'zk_' + Array.from(crypto.getRandomValues(new Uint8Array(20)), (b) => alphabet[b % 32]).join('');
}

const onService = (service: Service, id: string) => service.player(id);

/** Every sync request the page makes, as [keep-alive flag, body], in order. */
async function logSyncs(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const log: [boolean, unknown][] = [];
    (window as unknown as { __syncs: unknown }).__syncs = log;
    const original = window.fetch;
    window.fetch = function (input: RequestInfo | URL, init?: RequestInit) {
      if (String(input).includes('/api/sync')) log.push([init?.keepalive === true, JSON.parse(String(init?.body))]);
      return original.call(this, input, init);
    };
  });
}
const syncsOf = (page: Page) => page.evaluate(() => (window as unknown as { __syncs: [boolean, Record<string, unknown>][] }).__syncs);

test('a made key syncs; a second device typing it loosely joins, and both end with each other\'s gems and looks', async ({ page, site, service, browser }) => {
  // Two devices and a restart: give a busy machine time.
  test.setTimeout(180_000);
  await seed(page, { gems: 150, pend: 150, inv: ['aurora-board'] });
  await openGame(page, site);
  await openKeyTab(page);
  await page.click('#zq [data-zq=makekey]');

  const keyText = page.locator('#zq-keytext');
  await expect(keyText).toHaveText(KEY_SHAPE);
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);
  const id = (await page.evaluate(() => localStorage.getItem('zaqora.player')))!;
  expect(id).toMatch(/^zk_[0-9a-z]{20}$/);
  expect(await storedWallet(page)).toMatchObject({ gems: 150, pend: 0, seq: 1 });
  expect(await onService(service, id)).toMatchObject({ gems: 150, inv: ['aurora-board'] });
  const shown = (await keyText.textContent()) ?? '';

  // Another device, with 20 gems and a look of its own.
  const other = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const second = await other.newPage();
  await seed(second, { gems: 20, pend: 20, inv: ['candy-board'] });
  await openGame(second, site);
  await openKeyTab(second);
  await second.fill('#zq-keyin', shown.toLowerCase().replace(/-/g, ' '));
  await second.click('#zq [data-zq=usekey]');
  await expect(lastToast(second)).toHaveText(TOAST.welcome);
  await expect(second.locator('#zq-keytext')).toHaveText(shown);
  await expect(second.locator('#zq .zq-head .zq-gems')).toHaveText('170');
  expect(await second.evaluate(() => [localStorage.getItem('zaqora.player'), localStorage.getItem('zaqora.keyon')])).toEqual([id, '1']);
  expect(await storedWallet(second)).toMatchObject({ gems: 170, pend: 0, inv: ['candy-board', 'aurora-board'], synced: true, seq: 1 });
  expect(await onService(service, id)).toMatchObject({ gems: 170, inv: ['aurora-board', 'candy-board'] });

  // The joined look can be used at once on the second device.
  await second.click('#zq [data-zq=tab][data-arg=looks]');
  await expect(second.locator('#zq .zq-item.own [data-zq=equip][data-arg=aurora-board]')).toBeVisible();
  await other.close();

  // The first device picks up the second's gems and look at its next start.
  await page.reload();
  await expect.poll(async () => (await storedWallet(page)).inv).toEqual(['aurora-board', 'candy-board']);
  expect(await storedWallet(page)).toMatchObject({ gems: 170, pend: 0, seq: 2 });
});

test('a key the publisher issued joins the device, which brings its gems to it', async ({ page, site, service }) => {
  const issued = (await service.cli(['players', 'new'])).trim();
  expect(issued).toMatch(/^zp_[0-9a-hjkmnp-tv-z]{24}$/);
  await seed(page, { gems: 25, pend: 25, inv: ['aurora-board'] });
  await openGame(page, site);
  await openKeyTab(page);
  // Typed as it is read out: upper case, in groups of six.
  await page.fill('#zq-keyin', `ZAQ-${issued.slice(3).toUpperCase().match(/.{6}/g)!.join('-')}`);
  await page.click('#zq [data-zq=usekey]');
  await expect(lastToast(page)).toHaveText(TOAST.welcome);
  expect(await page.evaluate(() => localStorage.getItem('zaqora.player'))).toBe(issued);
  expect(await onService(service, issued)).toMatchObject({ gems: 25, inv: ['aurora-board'] });
});

test('an unknown key, a service out of reach and a mistyped key each get their toast and change nothing', async ({ page, site, service }) => {
  await seed(page, { gems: 40, pend: 40 });
  await openGame(page, site);
  await openKeyTab(page);

  const unknown = madeId();
  await page.fill('#zq-keyin', unknown.slice(3).toUpperCase());
  await page.click('#zq [data-zq=usekey]');
  await expect(lastToast(page)).toHaveText(TOAST.notFound);
  // Joining a key nobody made creates no player.
  expect(await onService(service, unknown)).toBeNull();

  await page.route('**/api/sync', (route) => route.abort('connectionrefused'));
  await page.fill('#zq-keyin', `zaq ${unknown.slice(3)}`);
  await page.press('#zq-keyin', 'Enter');
  await expect(lastToast(page)).toHaveText(TOAST.offline);
  await page.unroute('**/api/sync');

  await page.fill('#zq-keyin', 'not a key');
  await page.click('#zq [data-zq=usekey]');
  await expect(lastToast(page)).toHaveText('That does not look like a zaqora key. It starts with ZAQ-.');

  expect(await storedWallet(page)).toMatchObject({ gems: 40, pend: 40, synced: false });
  expect(await page.evaluate(() => [localStorage.getItem('zaqora.keyon'), localStorage.getItem('zaqora.player')])).toEqual([null, null]);
  await expect(page.locator('#zq [data-zq=makekey]')).toBeVisible();
});

test('a sync whose answer was lost is sent again with the same seq and newer gems, and counted once', async ({ page, site, service }) => {
  const id = madeId();
  await logSyncs(page);
  await seed(page, { gems: 30, pend: 30 }, { 'zaqora.keyon': '1', 'zaqora.player': id });
  // The first sync reaches the service, but its answer never comes back to the page.
  let lost = 0;
  await page.route(
    '**/api/sync',
    async (route) => {
      await route.fetch();
      lost++;
      await route.abort('connectionreset');
    },
    { times: 1 },
  );
  await openGame(page, site);
  await expect.poll(() => lost).toBe(1);
  expect(await onService(service, id)).toMatchObject({ gems: 30 });
  await expect.poll(async () => (await syncsOf(page)).length).toBe(1);
  expect(await storedWallet(page)).toMatchObject({ gems: 30, pend: 30, synced: false, seq: 0 });

  // Ten more gems from the daily gift before the next start's sync.
  await page.click('#hud [data-zq=daily]');
  await page.click('#zq [data-zq=take-daily]');
  await expect.poll(async () => (await storedWallet(page)).gems).toBe(40);
  await page.reload();
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);
  expect((await syncsOf(page)).map(([, body]) => [body.seq, body.delta])).toEqual([[1, 40]]);
  expect(await storedWallet(page)).toMatchObject({ gems: 40, pend: 0, seq: 1 });
  expect(await onService(service, id)).toMatchObject({ gems: 40 });
});

test('hiding the page sends one keep-alive sync when the wallet changed, and none when it did not', async ({ page, site, service }) => {
  const id = madeId();
  await logSyncs(page);
  await seed(page, { gems: 30, pend: 30 }, { 'zaqora.keyon': '1', 'zaqora.player': id });
  await openGame(page, site);
  const hide = () =>
    page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    });

  // The sync shortly after start, with the key on.
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);

  // Nothing changed: hiding sends nothing. Then the daily gift changes the wallet, and the next
  // hide carries it; the log below would hold a request from the first hide before it.
  await hide();
  await page.click('#hud [data-zq=daily]');
  await page.click('#zq [data-zq=take-daily]');
  await hide();
  await expect.poll(async () => (await onService(service, id))?.gems).toBe(40);
  const syncs = await syncsOf(page);
  expect(syncs.map(([keepalive, body]) => [keepalive, body.seq, body.delta])).toEqual([
    [false, 1, 30],
    [true, 2, 10],
  ]);
});

/** One sync straight to the service, as another device (or this one, earlier) sent it. */
async function syncAs(service: Service, player: string, device: string, seq: number, delta: number): Promise<Record<string, any>> {
  const response = await fetch(`${service.origin}api/sync`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ game: 'zaqpop', delta, seq, inv: [], seasons: {}, daily: { last: '', step: 0, total: 0 }, join: false, player, device }),
  });
  expect(response.status).toBe(200);
  return response.json();
}

/** Changes the stored wallet between two loads, as play would have. */
async function changeWallet(page: Page, change: Record<string, unknown>): Promise<void> {
  await page.evaluate(
    ([key, more]) => localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key)!), ...more })),
    [WALLET, change] as const,
  );
}

/** The first sync reaches the service; its answer never comes back to the page. */
async function loseFirstAnswer(page: Page): Promise<() => number> {
  let lost = 0;
  await page.route(
    '**/api/sync',
    async (route) => {
      await route.fetch();
      lost++;
      await route.abort('connectionreset');
    },
    { times: 1 },
  );
  return () => lost;
}

test('a device that left a key and came back keeps the gems it syncs: the stale sync goes again above the service\'s seq', async ({ page, site, service }) => {
  const id = madeId();
  const device = 'rejoindevice';
  // Earlier, this device synced to the key up to seq 5; then it joined another key and came back
  // (a join starts again at seq 1), and has gained 5 gems since.
  for (let seq = 1; seq <= 5; seq++) await syncAs(service, id, device, seq, 1);
  await logSyncs(page);
  await seed(page, { gems: 10, pend: 5, synced: true, seq: 1 }, { 'zaqora.keyon': '1', 'zaqora.player': id, 'zaqora.device': device });
  await openGame(page, site);
  await expect.poll(async () => (await storedWallet(page)).seq).toBe(6);
  expect((await syncsOf(page)).map(([, body]) => [body.seq, body.delta])).toEqual([[2, 5], [6, 5]]);
  expect(await storedWallet(page)).toMatchObject({ gems: 10, pend: 0, synced: true });
  expect(await onService(service, id)).toMatchObject({ gems: 10 });
});

test('a retry with the same seq and delta still stores the points and looks it carries', async ({ page, site, service }) => {
  const id = madeId();
  await seed(page, { gems: 30, pend: 30, seasons: { 'winter-2026': { pts: 100, free: [], prem: [] } } }, { 'zaqora.keyon': '1', 'zaqora.player': id });
  const lost = await loseFirstAnswer(page);
  await openGame(page, site);
  await expect.poll(lost).toBe(1);
  expect(await onService(service, id)).toMatchObject({ gems: 30, seasons: { 'winter-2026': { pts: 100 } } });
  // More season points, but no gems, before the next start's retry.
  await changeWallet(page, { seasons: { 'winter-2026': { pts: 150, free: [], prem: [] } } });
  await page.reload();
  await expect.poll(async () => (await storedWallet(page)).synced).toBe(true);
  expect(await onService(service, id)).toMatchObject({ gems: 30, seasons: { 'winter-2026': { pts: 150 } } });
});

test('a spend that stopped at zero, retried with a smaller spend, gives back nothing', async ({ page, site, service }) => {
  const id = madeId();
  await syncAs(service, id, 'otherdevice1', 1, 10);
  await seed(page, { gems: 0, pend: -50, synced: true, seq: 0 }, { 'zaqora.keyon': '1', 'zaqora.player': id });
  const lost = await loseFirstAnswer(page);
  await openGame(page, site);
  await expect.poll(lost).toBe(1);
  expect(await onService(service, id)).toMatchObject({ gems: 0 });
  // Thirty gems won before the retry: the retry of seq 1 now carries -20.
  await changeWallet(page, { gems: 30, pend: -20 });
  await page.reload();
  await expect.poll(async () => (await storedWallet(page)).seq).toBe(1);
  expect(await onService(service, id)).toMatchObject({ gems: 0 });
  expect(await storedWallet(page)).toMatchObject({ gems: 0, pend: 0 });
});
