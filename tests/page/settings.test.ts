import { expect, test } from './fixtures';
import { finishLevel, mapLevel, openGame, planShots, storedSave } from './game';

test('the settings switches are kept across a reload', async ({ page, site }) => {
  await openGame(page, site);
  await page.click('#hud [data-a=settings]');
  const card = page.locator('#ui .m3-card');
  await expect(card.locator('h2')).toHaveText('Settings');
  await expect(card.locator('.m3-sub')).toHaveText('zaqpop v0.3.2 · progress saved on this device');
  const music = card.locator('.toggle[data-k=music]');
  const sound = card.locator('.toggle[data-k=sound]');
  await expect(music).toHaveText('Music');
  await expect(sound).toHaveText('Sound effects');
  await expect(music).toHaveClass('toggle on');

  await music.click();
  await expect(music).toHaveClass('toggle');
  await expect(sound).toHaveClass('toggle on');
  expect((await storedSave(page))?.settings).toEqual({ sound: true, music: false });

  await page.click('#ui [data-a=how]');
  await expect(page.locator('#ui .m3-how p')).toHaveCount(5);
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#ui')).toHaveClass('hidden');

  await page.reload();
  await page.click('#hud [data-a=settings]');
  await expect(page.locator('#ui .toggle[data-k=music]')).toHaveClass('toggle');
  await page.click('#ui .toggle[data-k=sound]');
  await expect(page.locator('#ui .toggle[data-k=sound]')).toHaveClass('toggle');
  expect((await storedSave(page))?.settings).toEqual({ sound: false, music: false });
});

test('the looks card reloads into the chosen look, each with its own progress', async ({ page, site }) => {
  test.setTimeout(120_000);
  await openGame(page, site);
  await page.click('#hud [data-a=looks]');
  const vars = page.locator('#ui .m3-var');
  await expect(vars).toHaveText(['GemsNormal', 'AnimalsEasy · for kids', 'OrbsHard']);
  await expect(page.locator('#ui .m3-var.on')).toHaveText('GemsNormal');

  // Animals: beat level 1.
  await page.click('#ui [data-v=pop]');
  await expect(page.locator('#hud .m3-var-btn')).toHaveText('🎨 Animals');
  expect(await page.evaluate(() => localStorage.getItem('zaqpop.variant'))).toBe('pop');
  const level = mapLevel('pop', 1);
  await finishLevel(page, level, planShots(level, 1100, 800, 'win'));
  await expect(page.locator('#ui .m3-card.results.win')).toBeVisible({ timeout: 10_000 });
  await page.click('#ui [data-a=next]');
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 2');
  expect((await storedSave(page, 'pop'))?.top).toBe(2);

  // Gems still starts at level 1.
  await page.click('#hud [data-a=looks]');
  await page.click('#ui [data-v=bubble]');
  await expect(page.locator('#hud .m3-var-btn')).toHaveText('🎨 Gems');
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 1');
  expect(await storedSave(page, 'bubble')).toBeNull();

  // Back to Animals, where level 2 waits.
  await page.click('#hud [data-a=looks]');
  await expect(page.locator('#ui .m3-var.on')).toHaveText('GemsNormal');
  await page.click('#ui [data-v=pop]');
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 2');
});
