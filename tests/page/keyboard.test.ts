import type { Page } from '@playwright/test';
import { Board } from '../../web/rules';
import { seriousFindings } from './axe';
import { expect, test } from './fixtures';
import { mapLevel, openGame, storedSave, watchErrors } from './game';
import { cellCentre, planKeyShots, waitForTarget } from './keyplan';
import type { KeyShot } from './keyplan';

const W = 1100;
const H = 800;

/** Presses Tab until `target` has the focus, as a keyboard player reaches a button. */
async function tabTo(page: Page, selector: string): Promise<void> {
  const target = page.locator(selector);
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    if (await target.evaluate((el) => el === document.activeElement)) return;
  }
  throw new Error(`Tab never reached ${selector}`);
}

/**
 * Turns the aim with held keys (Shift for fine steps) until the game's target circle sits on the
 * planned cell and lets go; when the hold carried it past, short taps bring it back.
 */
async function aimAt(page: Page, at: { x: number; y: number; R: number }, shot: KeyShot, from: number, letters: boolean) {
  if (await waitForTarget(page, at, 300)) return;
  const keyFor = (right: boolean) => (right ? (letters ? 'd' : 'ArrowRight') : letters ? 'a' : 'ArrowLeft');
  let right = shot.aim > from;
  for (let attempt = 0; attempt < 4; attempt++) {
    const key = keyFor(right);
    await page.keyboard.down('Shift');
    await page.keyboard.down(key);
    const found = await waitForTarget(page, at, 20_000);
    await page.keyboard.up(key);
    await page.keyboard.up('Shift');
    if (await waitForTarget(page, at, 300)) return;
    right = !right;
    if (!found) continue;
    // Past it: tap back, each tap held for two drawn frames so it always turns a little.
    for (let tap = 0; tap < 60; tap++) {
      await page.keyboard.down('Shift');
      await page.keyboard.down(keyFor(right));
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.keyboard.up(keyFor(right));
      await page.keyboard.up('Shift');
      if (await waitForTarget(page, at, 150)) return;
    }
  }
  throw new Error(`could not aim at cell ${shot.row}:${shot.col}`);
}

test('Gems level 1 is won with the keyboard alone', async ({ page, site }) => {
  test.setTimeout(400_000);
  const errors = watchErrors(page);
  await openGame(page, site);

  // Enter on the map opens the current level's card with its Play button focused.
  await page.keyboard.press('Enter');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 1');
  await expect(page.locator('#ui [data-a=go]')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();

  const level = mapLevel('bubble', 1);
  // The aim starts straight up, with the target circle where a shot straight up would go.
  const up = new Board(level).trace(-Math.PI / 2).cell!;
  expect(await waitForTarget(page, cellCentre(level, [], { row: up.row, col: up.col, from: 0, to: 0, aim: 0 }, W, H), 5000)).toBe(true);

  const shots = planKeyShots(level);
  const moves = page.locator('#hud .m3-moves b');
  let from = -Math.PI / 2;
  for (let i = 0; i < shots.length; i++) {
    const at = cellCentre(level, shots.slice(0, i), shots[i], W, H);
    await aimAt(page, at, shots[i], from, i % 2 === 1);
    from = shots[i].aim;
    await page.keyboard.press('Space');
    // The shots display counts a shot when it lands.
    await expect(moves).toHaveText(String(level.moves - i - 1), { timeout: 15_000 });
  }

  const card = page.locator('#ui .m3-card.results.win');
  await expect(card).toBeVisible({ timeout: 15_000 });
  await expect(card.locator('[data-a=next]')).toBeFocused();
  expect((await storedSave(page))?.top).toBe(2);
  expect(await seriousFindings(page), 'win card').toEqual([]);
  expect(errors).toEqual([]);
});

test('cards and services panels open with Enter, keep Tab inside, close with Escape and give the focus back', async ({ page, site }) => {
  test.setTimeout(120_000);
  const errors = watchErrors(page);
  await openGame(page, site);

  // Settings card: the focus moves in, Tab and Shift+Tab go round inside it.
  await tabTo(page, '#hud [data-a=settings]');
  await page.keyboard.press('Enter');
  const card = page.locator('#ui .m3-card');
  await expect(card.locator('h2')).toHaveText('Settings');
  await expect(card).toHaveAttribute('role', 'dialog');
  const inside = card.locator('button');
  const count = await inside.count();
  await expect(inside.first()).toBeFocused();
  for (let i = 0; i < count; i++) await page.keyboard.press('Tab');
  await expect(inside.first()).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(inside.last()).toBeFocused();

  // Enter presses the focused button: a switch flips and keeps the focus when the card is redrawn.
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await expect(card.locator('.toggle[data-k=symbols]')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(card.locator('.toggle[data-k=symbols]')).toHaveClass('toggle on');
  await expect(card.locator('.toggle[data-k=symbols]')).toBeFocused();
  expect((await storedSave(page))?.settings).toEqual({ sound: true, music: true, symbols: true });

  // The how-to card lists the keys; Escape closes it and the settings button has the focus again.
  await card.locator('[data-a=how]').focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('#ui .m3-keys')).toContainText('Keys');
  await page.keyboard.press('Escape');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await expect(page.locator('#hud [data-a=settings]')).toBeFocused();

  // A services panel: in with Enter, out with Escape, back to the button that opened it.
  await tabTo(page, '#hud [data-zq=shop]');
  await page.keyboard.press('Enter');
  const panel = page.locator('#zq.zq-open .zq-panel');
  await expect(panel).toBeVisible();
  await expect(panel.locator('[data-zq=tab][data-arg=looks]')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  await expect(page.locator('#hud [data-zq=shop]')).toBeFocused();
  expect(errors).toEqual([]);
});

test('in a level the number keys arm boosters and P and Escape pause and resume', async ({ page, site }) => {
  await openGame(page, site);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
  const bomb = page.locator('#hud .m3-bst[data-b=bomb]');
  const rainbow = page.locator('#hud .m3-bst[data-b=rainbow]');
  await page.keyboard.press('1');
  await expect(bomb).toHaveClass('m3-bst on');
  await expect(bomb).toHaveAttribute('aria-pressed', 'true');
  await page.keyboard.press('2');
  await expect(rainbow).toHaveClass('m3-bst on');
  await expect(bomb).toHaveClass('m3-bst');
  await page.keyboard.press('2');
  await expect(rainbow).toHaveClass('m3-bst');

  await page.keyboard.press('p');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Paused');
  await expect(page.locator('#ui [data-a=close]')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
});
