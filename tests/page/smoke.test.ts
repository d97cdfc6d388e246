import { expect, test } from './fixtures';

test('the built page loads its script and style sheet without errors', async ({ page, site }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`${r.url()} ${r.failure()?.errorText}`));
  await page.goto(site);
  await expect(page.locator('canvas#game')).toHaveCount(1);
  expect(errors).toEqual([]);
});
