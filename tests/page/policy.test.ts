import { readFileSync } from 'node:fs';
import { expect, test } from './fixtures';
import { mapLevel, openGame, planShots, playShots, startFromCard } from './game';

// The desktop shell serves every document under this content policy; the web build must keep to
// it too, or the game breaks only on the desktop (a style attribute in markup is the usual way).
const publisher = JSON.parse(readFileSync(new URL('../../config/publisher.json', import.meta.url), 'utf8'));
const policy = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self' data: blob:",
  "font-src 'self'",
  `connect-src 'self' ${publisher.siteOrigin} ${publisher.serviceOrigin}`,
].join('; ');

test('the whole game runs under the desktop content policy without a violation', async ({ page, site }) => {
  test.setTimeout(120_000);
  await page.route('**/*', async (route) => {
    const response = await route.fetch();
    const headers = { ...response.headers() };
    if ((headers['content-type'] ?? '').startsWith('text/html')) headers['content-security-policy'] = policy;
    await route.fulfill({ response, headers });
  });
  await page.addInitScript(() => {
    (window as unknown as { violations: string[] }).violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      (window as unknown as { violations: string[] }).violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  const violations = () => page.evaluate(() => (window as unknown as { violations: string[] }).violations);

  await openGame(page, site);
  await page.click('#hud [data-zq=shop]');
  await expect(page.locator('#zq .zq-panel')).toBeVisible();
  await page.click('#zq [data-zq=close]');
  await startFromCard(page);
  const level = mapLevel('bubble', 1);
  await playShots(page, level, planShots(level, 1100, 800, 'win').slice(0, 2));
  const fill = page.locator("#hud .m3-fill");
  await expect.poll(() => fill.evaluate((el) => el.getBoundingClientRect().width)).toBeGreaterThan(0);
  expect(await violations()).toEqual([]);
});
