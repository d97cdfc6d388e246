// What the player services add to a results card: one "Challenge a friend" button and one
// "More zaqora games" block, and where each of them leads.
import { expect, test } from './fixtures';
import { finishLevel, mapLevel, openGame, planShots, watchErrors } from './game';

const W = 1100;
const H = 800;

test('a lost level\'s card gets one share button and one more-games block, and both lead on', async ({ page, context, site }) => {
  test.setTimeout(120_000);
  const errors = watchErrors(page);
  // The messaging service's share page, answered here instead of on the network.
  await context.route('https://chat.zaqora.example/**', (route) => route.fulfill({ contentType: 'text/html', body: '<title>share</title>' }));
  await openGame(page, site);
  const level = mapLevel('bubble', 1);
  await finishLevel(page, level, planShots(level, W, H, 'lose'));

  const card = page.locator('#ui .m3-card.results.lose');
  await expect(card).toBeVisible();
  await expect(card).toHaveAttribute('data-zq-more', '1');
  await expect(card.locator('.zq-share')).toHaveCount(1);
  await expect(card.locator('.zq-more')).toHaveCount(1);
  const share = card.locator('.zq-share');
  await expect(share).toHaveText('Challenge a friend');
  const text = 'Out of shots in zaqpop. Can you beat me?';
  await expect(share).toHaveAttribute('data-arg', text);
  await expect(card.locator('.zq-more')).toContainText('More zaqora games');
  const games = card.locator('.zq-more-row .zq-more-g');
  await expect(games).toHaveCount(4);
  const ids = await games.evaluateAll((els) => els.map((el) => el.getAttribute('data-arg')));
  expect(new Set(ids).size).toBe(4);
  expect(ids).not.toContain('zaqpop');

  // Further changes to the page add nothing more to the card.
  await page.evaluate(() => document.body.appendChild(document.createElement('div')));
  await expect(card.locator('.zq-share')).toHaveCount(1);
  await expect(card.locator('.zq-more')).toHaveCount(1);

  // Sharing opens the messaging service's share page with the boast and the game's link.
  const full = `${text} https://play.zaqora.example/zaqpop/`;
  const [popup] = await Promise.all([page.waitForEvent('popup'), share.click()]);
  await popup.waitForLoadState();
  expect(popup.url()).toBe(`https://chat.zaqora.example/share?text=${encodeURIComponent(full)}`);
  expect(await popup.evaluate(() => window.opener)).toBeNull();
  await expect(page.locator('#zq-toasts .zq-toast').last()).toHaveText('Link copied too, so you can paste it anywhere.');
  await popup.close();

  // On a local host another game opens in place, at its path on this origin.
  await games.first().click();
  await page.waitForURL(`${site}${ids[0]}/`);
  expect(errors).toEqual([]);
});
