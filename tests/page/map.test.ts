import type { Page } from '@playwright/test';
import { GAME_MODULE } from '../../web/host/game-module';
import { nodeX, nodeY } from '../../web/host/map-geometry';
import { expect, test } from './fixtures';
import { LOOK_IDS, lookConfig, mapAtRest, mapLevel, nextFrames, openGame, pixel, watchErrors } from './game';

const W = 1100;
const H = 800;

const offset = (page: Page): Promise<number> =>
  page.evaluate(() => (window as unknown as { zaqpopProbe: { mapOffset(): number } }).zaqpopProbe.mapOffset());

test('a first start shows the map with level 1 as the current node', async ({ page, site }) => {
  const errors = watchErrors(page);
  await openGame(page, site);
  await expect(page.locator('#hud .m3-title b')).toHaveText('zaqpop');
  await expect(page.locator('#hud .m3-title small')).toHaveText('Bubble Shooter');
  await expect(page.locator('#hud .m3-var-btn')).toHaveText('🎨 Gems');
  await expect(page.locator('#hud .m3-pill:not(.m3-var-btn)')).toHaveText('0');
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 1');
  await expect(page.locator('#hud [data-a=daily]')).toHaveText('Daily');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await mapAtRest(page);

  // Level 1 rests 160 pixels above the bottom: a gold face; level 2 above it is grey.
  const [r1, g1, b1] = await pixel(page, nodeX(1, W) - 16, nodeY(1, H, 0));
  expect(r1).toBeGreaterThan(220);
  expect(g1).toBeGreaterThan(130);
  expect(b1).toBeLessThan(120);
  const [r2, g2, b2] = await pixel(page, nodeX(2, W) - 16, nodeY(2, H, 0));
  expect(Math.max(r2, g2, b2) - Math.min(r2, g2, b2)).toBeLessThan(40);
  expect(r2).toBeLessThan(150);

  // Nothing reaches the store until there is something to keep.
  expect(await page.evaluate(() => localStorage.getItem('zaqpop.save.v1'))).toBeNull();
  expect(errors).toEqual([]);
});

test('a tap on a locked node opens nothing; a tap on level 1 opens its start card', async ({ page, site }) => {
  await openGame(page, site);
  await page.mouse.click(nodeX(2, W), nodeY(2, H, 0));
  // The tap has been handled once its "nope" sounds; only then can "no card" be told.
  await page.waitForFunction(() => (window as unknown as { zaqpopProbe: { sounds: string[] } }).zaqpopProbe.sounds.includes('nope'));
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await page.mouse.click(nodeX(1, W) + 20, nodeY(1, H, 0) - 20);
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 1');
  await expect(page.locator('#ui .m3-card .m3-goal b')).toHaveText('Pop 53 bubbles');
  await expect(page.locator('#ui .m3-card .m3-sub')).toHaveText('26 shots');
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#ui')).toHaveClass('hidden');
});

test('dragging and the wheel scroll the trail, within its limits', async ({ page, site }) => {
  await openGame(page, site);
  await mapAtRest(page);
  const x = nodeX(1, W) - 16;
  // Drag up from an empty spot: the map cannot go below level 1, so level 1 stays put.
  await page.mouse.move(150, 400);
  await page.mouse.down();
  await page.mouse.move(150, 300, { steps: 5 });
  await page.mouse.up();
  await mapAtRest(page);
  expect(await offset(page)).toBe(0);
  expect((await pixel(page, x, nodeY(1, H, 0)))[0]).toBeGreaterThan(220);

  // Drag down by 100: while held, the trail follows the pointer.
  await page.mouse.move(150, 300);
  await page.mouse.down();
  await page.mouse.move(150, 350, { steps: 5 });
  await page.mouse.move(150, 400, { steps: 5 });
  await nextFrames(page);
  expect(await offset(page)).toBe(100);
  const [r, g] = await pixel(page, x, nodeY(1, H, 100));
  expect(r).toBeGreaterThan(220);
  expect(g).toBeGreaterThan(130);
  // Let go: the trail stays (a fling can only carry it further) and is drawn where it rests.
  // The press is held a while first: a fling is the drag's travel over the press's time, and a
  // quick drag on a fast machine would fling level 1 out of the window.
  await nextFrames(page, 30);
  await page.mouse.up();
  await mapAtRest(page);
  const rest = await offset(page);
  expect(rest).toBeGreaterThanOrEqual(100);
  expect((await pixel(page, x, nodeY(1, H, rest)))[0]).toBeGreaterThan(220);

  // The wheel scrolls back down to the bottom, and no further.
  await page.mouse.move(150, 400);
  await page.mouse.wheel(0, rest + 500);
  await expect.poll(() => offset(page)).toBe(0);
  await mapAtRest(page);
  expect((await pixel(page, x, nodeY(1, H, 0)))[0]).toBeGreaterThan(220);
});

for (const id of LOOK_IDS) {
  test(`the start card of level 1 of ${lookConfig(id).name} shows its goal and shots`, async ({ page, site }) => {
    await page.addInitScript((look) => localStorage.setItem('zaqpop.variant', look), id);
    await openGame(page, site);
    await expect(page.locator('#hud .m3-var-btn')).toHaveText(`🎨 ${lookConfig(id).name}`);
    await page.click('#hud [data-a=play]');
    const level = mapLevel(id, 1);
    const card = page.locator('#ui .m3-card');
    await expect(card.locator('h2')).toHaveText('Level 1');
    await expect(card.locator('.m3-goal b')).toHaveText(GAME_MODULE.goalText(level.goals[0]));
    await expect(card.locator('.m3-sub')).toHaveText(`${level.moves} shots`);
    await expect(card.locator('.m3-stars .m3-star')).toHaveCount(3);
    await expect(card.locator('.m3-stars .m3-star.on')).toHaveCount(0);
  });
}
