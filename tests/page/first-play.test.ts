// The card that shows a new player how to aim and shoot over the first level of each look.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { openGame, watchErrors } from './game';

test.use({ controlsSeen: false });

async function startLevelOne(page: Page): Promise<void> {
  await page.click('#hud [data-a=play]');
  await page.click('#ui [data-a=go]');
  // Behind a card the display may be hidden while its picture stands in the still.
  await expect(page.locator('#hud.m3-playhud')).toBeAttached();
}

const card = (page: Page) => page.locator('#ui .m3-card.controls');
const stored = (page: Page) => page.evaluate(() => localStorage.getItem('zaqpop.controls'));

test('shows over level 1 once per look, gives way to a key or a click, and stays away after a reload', async ({ page, site }) => {
  test.setTimeout(240_000);
  const errors = watchErrors(page);
  await openGame(page, site);
  await startLevelOne(page);
  await expect(card(page)).toBeVisible();
  // A mouse and keyboard machine: the mouse first, then the keys, touch last.
  await expect(card(page).locator('li')).toHaveClass([/m3-ctl-pointer/, /m3-ctl-keys/, /m3-ctl-touch/]);
  await expect(card(page)).toContainText('Space or Enter shoots');
  expect(await stored(page)).toBe('["bubble"]');

  // Any key lets the level go on; the key itself does nothing in the level.
  await page.keyboard.press('q');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await expect(page.locator('#hud .m3-moves b')).toHaveText(/^\d+$/);

  // Level 1 again, from the map and after a reload: no card.
  await page.click('#hud [data-a=pause]');
  await page.click('#ui [data-a=map]');
  await startLevelOne(page);
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await page.reload();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await startLevelOne(page);
  await expect(page.locator('#ui')).toHaveClass('hidden');

  // Another look has its own first time; a click anywhere on the card closes it.
  await page.click('#hud [data-a=pause]');
  await page.click('#ui [data-a=map]');
  await page.click('#hud [data-a=looks]');
  await page.click('#ui [data-a=setlook][data-v=orb]');
  await expect(page.locator('#hud .m3-var-btn')).toContainText('Orbs');
  await startLevelOne(page);
  await expect(card(page)).toBeVisible();
  expect(await stored(page)).toBe('["bubble","orb"]');
  await page.mouse.click(12, 400);
  await expect(page.locator('#ui')).toHaveClass('hidden');
  expect(errors).toEqual([]);
});

test('on a touch screen touch comes first, and a tap closes the card', async ({ browser, site }) => {
  test.setTimeout(120_000);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  await openGame(page, site);
  await page.tap('#hud [data-a=play]');
  await page.tap('#ui [data-a=go]');
  await expect(card(page)).toBeVisible();
  await expect(card(page).locator('li').first()).toHaveClass(/m3-ctl-touch/);
  await expect(card(page).locator('button')).toHaveText('Tap anywhere to play');
  // The whole card fits the narrow screen.
  const box = await card(page).boundingBox();
  expect(box && box.y >= 0 && box.y + box.height <= 844 && box.width <= 390).toBe(true);
  await page.tap('#ui .m3-controls');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await context.close();
});
