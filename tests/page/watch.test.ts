// Watching runs of the daily board against the real service: a daily level won with real presses,
// watched from the Board panel at 1×, at 4× and with a skip, ends each time on the board the
// player left; watching writes nothing and sends nothing; a shared link opens the run in a new
// browser that never played; the watch bar's keys work and it passes axe.
import type { Page } from '@playwright/test';
import { openGame, watchErrors } from './game';
import { seriousFindings } from './axe';
import { expect, test } from './service';
import { ending, localDay, playDaily, storage, watchedToEnd, watchState, type Ending } from './watching';

test.describe.configure({ mode: 'serial' });

let played: Ending;
let code = '';

/** Opens the Board panel from the map's daily start card and watches the top run. */
async function watchTopFromBoard(page: Page): Promise<void> {
  await page.click('#hud [data-a=daily]');
  await page.locator('#ui [data-zq=board]').click();
  const row = page.locator('#zq .zq-brow').first();
  await expect(row.locator('.zq-bname')).not.toHaveText('');
  await row.locator('[data-zq=watch]').click();
  await expect(page.locator('#m3-watch')).toBeVisible();
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
}

async function expectEndsAsPlayed(page: Page): Promise<void> {
  await watchedToEnd(page);
  expect(await ending(page)).toEqual(played);
  await expect(page.locator('#m3-watch .m3-wend b')).toHaveText(played.score.toLocaleString('en-US'));
}

test('a daily run is watched from the board at 1×, at 4× and with a skip, writing and sending nothing', async ({ page, service }) => {
  test.setTimeout(360_000);
  const errors = watchErrors(page);
  await page.setViewportSize({ width: 1280, height: 800 });
  await openGame(page, service.site);
  played = await playDaily(page);
  const card = page.locator('#ui .m3-card.results.win');
  await expect(card.locator('.m3-rank')).toHaveText('You are 1st of 1 today', { timeout: 30_000 });
  // The card can watch the run it just sent and share a link to it.
  const share = card.locator('.zq-runacts [data-zq=share-run]');
  await expect(share).toBeVisible();
  code = (await share.getAttribute('data-watch')) ?? '';
  expect(code).toMatch(/^[a-z0-9]{10}$/);
  expect(played.won).toBe(true);

  const before = await storage(page);
  const posted: string[] = [];
  page.on('request', (r) => {
    if (r.method() !== 'GET') posted.push(`${r.method()} ${r.url()}`);
  });

  // The player's own run, from the card's rank line, at 1×, shot by shot.
  await card.locator('.zq-runacts [data-zq=watch]').click();
  await expect(page.locator('#m3-watch .m3-wtitle')).toContainText(`— ${played.score.toLocaleString('en-US')}`);
  await expect(page.locator('#m3-watch .m3-wlive')).toHaveText(/^shot 1 of \d+$/);
  await expect.poll(async () => (await watchState(page))?.shot ?? 0).toBeGreaterThan(1);
  await page.screenshot({ path: 'build/watch-1280.png' });
  await expectEndsAsPlayed(page);
  const total = (await watchState(page))!.total;
  await expect(page.locator('#m3-watch .m3-wlive')).toHaveText(/^The end: /);
  await page.locator('#m3-watch [data-w=close]').click();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await expect(page.locator('#m3-watch')).toHaveCount(0);

  // From the board's top row, at 4×.
  await watchTopFromBoard(page);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  expect((await watchState(page))?.speed).toBe(4);
  await expectEndsAsPlayed(page);
  await page.keyboard.press('Escape');
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();

  // With a skip to the end, part-way through a shot.
  await watchTopFromBoard(page);
  await expect.poll(async () => (await watchState(page))?.phase).toBe('fly');
  await page.locator('#m3-watch [data-w=skip]').click();
  await expectEndsAsPlayed(page);
  expect((await watchState(page))?.total).toBe(total);
  await page.keyboard.press('Escape');
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();

  expect(await storage(page)).toEqual(before);
  expect(posted).toEqual([]);
  expect(errors).toEqual([]);
});

test('the watch bar passes axe, keeps the focus and takes its keys; a run of another look leaves the look chosen', async ({ page, service }) => {
  test.setTimeout(120_000);
  expect(code).not.toBe('');
  await page.setViewportSize({ width: 390, height: 844 });
  // This player plays Orbs; the run was played in Gems.
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seen')) localStorage.setItem('zaqpop.variant', 'orb');
    sessionStorage.setItem('seen', '1');
  });
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  await page.goto(`${service.site}#watch=${code}`);
  const bar = page.locator('#m3-watch');
  await expect(bar.locator('[data-w=pause]')).toBeFocused();
  await expect.poll(async () => (await watchState(page))?.shot ?? 0).toBeGreaterThan(1);
  await page.screenshot({ path: 'build/watch-390.png' });
  expect(await seriousFindings(page)).toEqual([]);

  await page.keyboard.press('Space');
  await expect(bar.locator('[data-w=pause]')).toHaveText('Resume');
  expect((await watchState(page))?.paused).toBe(true);
  await page.keyboard.press('Space');
  await expect(bar.locator('[data-w=pause]')).toHaveText('Pause');
  expect((await watchState(page))?.paused).toBe(false);

  await page.keyboard.press('ArrowRight');
  await expect(bar.locator('[data-w=speed-2]')).toHaveAttribute('aria-pressed', 'true');
  await page.keyboard.press('ArrowLeft');
  await expect(bar.locator('[data-w=speed-1]')).toHaveAttribute('aria-pressed', 'true');
  expect((await watchState(page))?.speed).toBe(1);

  // Tab goes round the bar's controls and never leaves it.
  const count = await bar.locator('button:not([disabled])').count();
  for (let i = 0; i < count + 1; i++) {
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.closest('#m3-watch') !== null)).toBe(true);
  }

  // The run plays on its own look's level: it ends where the player left it.
  await bar.locator('[data-w=skip]').click();
  await expectEndsAsPlayed(page);
  await page.keyboard.press('Escape');
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await expect(bar).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem('zaqpop.variant'))).toBe('orb');
  await expect(page.locator('#hud .m3-var-btn')).toContainText('Orbs');
});

test('a shared link plays the run in a browser that never played, and close lands on the map', async ({ browser, service }) => {
  test.setTimeout(180_000);
  expect(code).not.toBe('');
  // What a first visit to the plain page stores, to hold the link's visit against.
  const plain = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const first = await plain.newPage();
  await openGame(first, service.site);
  await expect(first.locator('#zq')).toHaveCount(1);
  const firstVisit = Object.keys(await storage(first)).sort();
  await plain.close();

  const fresh = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await fresh.newPage();
  const errors = watchErrors(page);
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  await page.goto(`${service.site}#watch=${code}`);
  await expect(page.locator('#m3-watch .m3-wtitle')).toContainText(`— ${played.score.toLocaleString('en-US')}`);
  await expect.poll(async () => (await watchState(page))?.shot ?? 0).toBeGreaterThan(2);
  await page.screenshot({ path: 'build/watch-link-390.png' });
  await page.setViewportSize({ width: 1280, height: 800 });
  await expect.poll(async () => (await watchState(page))?.shot ?? 0).toBeGreaterThan(3);
  await page.screenshot({ path: 'build/watch-link-1280.png' });
  await page.locator('#m3-watch [data-w=skip]').click();
  await expectEndsAsPlayed(page);
  expect(Object.keys(await storage(page)).sort()).toEqual(firstVisit);
  expect(await page.evaluate(() => localStorage.getItem('zaqora.player'))).toBeNull();
  await page.locator('#m3-watch [data-w=close]').click();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  expect(new URL(page.url()).hash).toBe('');
  expect(errors).toEqual([]);

  // A link to a rank nobody holds, and one that names nothing, say so kindly and leave the map.
  for (const [hash, said] of [
    [`${localDay(new Date())}/bubble/999`, 'That run is not on the board any more.'],
    ['not-a-run', 'That link does not name a run. Here is the map instead.'],
  ]) {
    const again = await fresh.newPage();
    await again.goto(`${service.site}#watch=${hash}`);
    await expect(again.locator('.zq-toast')).toHaveText(said);
    await expect(again.locator('#hud.m3-maphud')).toBeVisible();
    await expect.poll(() => new URL(again.url()).hash).toBe('');
    await expect(again.locator('#m3-watch')).toHaveCount(0);
  }
  await fresh.close();
});
