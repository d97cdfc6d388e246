import { expect, test } from './fixtures';
import { seriousFindings } from './axe';
import { openGame, startFromCard } from './game';

test('the map, a level and every card have no serious accessibility findings', async ({ page, site }) => {
  test.setTimeout(240_000);
  await openGame(page, site);
  await expect(page.locator('#game')).toHaveAttribute('aria-label', 'zaqpop board');
  expect(await seriousFindings(page), 'map').toEqual([]);

  const cards: [string, string][] = [
    ['settings', 'Settings'],
    ['looks', 'Choose a look'],
  ];
  for (const [action, heading] of cards) {
    await page.click(`#hud [data-a=${action}]`);
    await expect(page.locator('#ui .m3-card h2')).toHaveText(heading);
    expect(await seriousFindings(page), heading).toEqual([]);
    if (action === 'settings') {
      await page.click('#ui [data-a=how]');
      await expect(page.locator('#ui .m3-card h2')).toHaveText('How to play');
      expect(await seriousFindings(page), 'How to play').toEqual([]);
    }
    await page.click('#ui [data-a=close]');
  }
  await page.click('#hud [data-a=daily]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Daily level');
  expect(await seriousFindings(page), 'daily start card').toEqual([]);
  await page.click('#ui [data-a=close]');

  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 1');
  expect(await seriousFindings(page), 'start card').toEqual([]);
  await page.click('#ui [data-a=go]');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
  expect(await seriousFindings(page), 'level').toEqual([]);
  await page.click('#hud [data-a=pause]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Paused');
  expect(await seriousFindings(page), 'pause card').toEqual([]);
});

test('every services panel and shop tab has no serious accessibility findings', async ({ page, site }) => {
  test.setTimeout(240_000);
  await openGame(page, site);
  for (const panel of ['daily', 'season', 'shop']) {
    await page.click(`#hud [data-zq=${panel}]`);
    await expect(page.locator('#zq.zq-open .zq-panel')).toBeVisible();
    if (panel === 'shop') {
      for (const tab of ['looks', 'season', 'fx', 'key']) {
        await page.click(`#zq [data-zq=tab][data-arg=${tab}]`);
        await expect(page.locator(`#zq .zq-tab.on[data-arg=${tab}]`)).toBeVisible();
        expect(await seriousFindings(page), `shop ${tab}`).toEqual([]);
      }
    } else {
      expect(await seriousFindings(page), panel).toEqual([]);
    }
    await page.click('#zq [data-zq=close]');
    await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  }
});
