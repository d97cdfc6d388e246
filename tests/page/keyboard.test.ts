import type { Page } from '@playwright/test';
import { Board } from '../../web/rules';
import { seriousFindings } from './axe';
import { expect, test } from './fixtures';
import { mapLevel, openGame, storedSave, watchErrors } from './game';
import { AIM_MIN } from '../../web/view/aim';
import { FINE_STEP } from '../../web/view/key-aim';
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
 * Aims at the planned cell as a keyboard player would: the turn key held long enough to sweep the
 * aim to its left limit (a held sweep takes 1.2 s, and more than 150 drawn frames pass), then one
 * fine press with Shift per half degree back to the planned aim. Holding is the only timed part and
 * it ends at the limit, so where the aim ends does not depend on how fast the machine draws.
 */
async function aimAt(page: Page, at: { x: number; y: number; R: number }, shot: KeyShot, letters: boolean) {
  const [left, right] = letters ? ['a', 'd'] : ['ArrowLeft', 'ArrowRight'];
  await page.keyboard.down(left);
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        let frames = 0;
        const tick = () => (++frames >= 150 ? done() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
      }),
  );
  await page.keyboard.up(left);
  const presses = Math.round((shot.aim - AIM_MIN) / FINE_STEP);
  await page.keyboard.down('Shift');
  for (let i = 0; i < presses; i++) await page.keyboard.press(right);
  await page.keyboard.up('Shift');
  if (!(await waitForTarget(page, at, 10_000))) throw new Error(`could not aim at cell ${shot.row}:${shot.col}`);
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
  for (let i = 0; i < shots.length; i++) {
    const at = cellCentre(level, shots.slice(0, i), shots[i], W, H);
    await aimAt(page, at, shots[i], i % 2 === 1);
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
