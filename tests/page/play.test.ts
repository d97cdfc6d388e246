import { expect, test } from './fixtures';
import { LOSS_DELAY_MS } from '../../web/host/host';
import { finishLevel, fire, landedShots, mapLevel, openGame, planShots, playShots, replay, startFromCard, storedSave, watchErrors } from './game';

const W = 1100;
const H = 800;

test('level 1 won by pointer shots, with a bomb, is booked and survives a reload', async ({ page, site }) => {
  test.setTimeout(120_000);
  const errors = watchErrors(page);
  await openGame(page, site);
  await startFromCard(page);

  const level = mapLevel('bubble', 1);
  const shots = planShots(level, W, H, 'win', 'bomb');
  await expect(page.locator('#hud .m3-moves b')).toHaveText(String(level.moves));
  await expect(page.locator('#hud .m3-goal b')).toHaveText('53');

  // Arming costs nothing; the bomb is spent only when the shot leaves.
  const bomb = page.locator('#hud .m3-bst[data-b=bomb]');
  await bomb.click();
  await expect(bomb).toHaveClass('m3-bst on');
  await expect(bomb.locator('b')).toHaveText('3');
  await bomb.click();
  await expect(bomb).toHaveClass('m3-bst');
  await bomb.click();
  await playShots(page, level, shots);
  expect((await storedSave(page))?.boost).toEqual({ bomb: 2, rainbow: 2 });

  // The bonus turns the shots left into points before the stars are counted.
  const end = replay(level, shots)!;
  end.bonus();
  const card = page.locator('#ui .m3-card.results.win');
  await expect(card).toBeVisible({ timeout: 10_000 });
  await expect(card.locator('h2')).toHaveText('Level 1 complete!');
  await expect(card.locator('.big-score')).toHaveText(end.score.toLocaleString('en-US'));
  await expect(card.locator('.m3-stars.anim .m3-star.on')).toHaveCount(end.stars);
  await expect(card.locator('.m3-sub')).toHaveCount(0);
  await expect(card.locator('[data-a=next]')).toHaveText('Next level');
  await expect(card.locator('[data-a=retry]')).toHaveText('Play again');

  const saved = await storedSave(page);
  expect(saved).toMatchObject({ top: 2, stars: String(end.stars), best: { '1': end.score }, boost: { bomb: 2, rainbow: 2 }, games: 1 });

  // "Next level" goes to the map with the start card of level 2.
  await card.locator('[data-a=next]').click();
  // The map's display stands behind the start card, drawn into its softened still.
  await expect(page.locator('#hud.m3-maphud')).toBeAttached();
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 2');

  await page.reload();
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 2');
  await expect(page.locator('#hud .m3-pill:not(.m3-var-btn)')).toHaveText(String(end.stars));
  await startFromCard(page);
  await expect(page.locator('#hud .m3-bst[data-b=bomb] b')).toHaveText('2');
  await expect(page.locator('#hud .m3-bst[data-b=rainbow] b')).toHaveText('2');
  expect(errors).toEqual([]);
});

test('running out of shots shows what was left after a moment, and writes nothing', async ({ page, site }) => {
  test.setTimeout(120_000);
  const errors = watchErrors(page);
  await openGame(page, site);
  const level = mapLevel('bubble', 1);
  const shots = planShots(level, W, H, 'lose');
  await finishLevel(page, level, shots);

  const card = page.locator('#ui .m3-card.results.lose');
  await expect(card).toBeVisible();
  await expect(card.locator('h2')).toHaveText('Out of shots');
  await expect(card.locator('.m3-sub')).toHaveText('So close! Still to do:');
  const end = replay(level, shots)!;
  const goal = end.goals[0];
  await expect(card.locator('.m3-goal b')).toHaveText(String(goal.need - goal.have));
  await expect(card.locator('[data-a=retry]')).toHaveText('Try again');
  expect(await storedSave(page)).toBeNull();

  // Back on the map, level 1 is still the one to beat.
  await card.locator('[data-a=close]').click();
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 1');
  expect(errors).toEqual([]);
});

test('leaving through the pause card before the loss shows no loss card', async ({ page, site }) => {
  test.setTimeout(120_000);
  await openGame(page, site);
  const level = mapLevel('bubble', 1);
  const shots = planShots(level, W, H, 'lose');
  await finishLevel(page, level, shots.slice(0, -1), 1);
  // The loss card is due 500 ms after the last shot lands, which is when the shots display
  // reads 0 (this plan's last shot drops nothing, so nothing redraws the display earlier). A
  // remote-controlled browser on a busy machine cannot be relied on to click twice within that
  // window, so the page itself presses pause and then "Back to map" as soon as the 0 shows. It
  // also sets a timer as long as the card's, started after it: once that has run, the card's
  // moment has passed.
  await page.evaluate((delay) => {
    const hud = document.getElementById('hud') as HTMLElement;
    const watch = new MutationObserver(() => {
      if (hud.querySelector('.m3-moves b')?.textContent !== '0') return;
      watch.disconnect();
      setTimeout(() => ((window as unknown as { lossDue: boolean }).lossDue = true), delay);
      (hud.querySelector('[data-a=pause]') as HTMLElement).click();
      (document.querySelector('#ui [data-a=map]') as HTMLElement).click();
    });
    watch.observe(hud, { childList: true, subtree: true });
  }, LOSS_DELAY_MS);
  const last = shots[shots.length - 1];
  await page.mouse.move(last.x, last.y);
  await page.mouse.down();
  await page.mouse.up();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await page.waitForFunction(() => (window as unknown as { lossDue: boolean }).lossDue);
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await expect(page.locator('.results')).toHaveCount(0);
});

test('the pause card lets the level go on where it was', async ({ page, site }) => {
  await openGame(page, site);
  await startFromCard(page);
  const level = mapLevel('bubble', 1);
  const [first] = planShots(level, W, H, 'win');
  await page.click('#hud [data-a=pause]');
  // Input is blocked while the card is open.
  await page.mouse.click(first.x, first.y);
  // A shot is counted as it leaves, in the release's own handler: none was.
  expect(await page.evaluate(() => (window as unknown as { zaqpopProbe: { shotsLeft(): number } }).zaqpopProbe.shotsLeft())).toBe(level.moves);
  await expect(page.locator('#hud .m3-moves b')).toHaveText(String(level.moves));
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await fire(page, first, level.moves - 1);
  expect(await landedShots(page)).toBe(1);
});
