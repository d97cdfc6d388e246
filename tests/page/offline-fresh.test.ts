import { expect, test } from './fixtures';

// The worker only registers itself on a real HTTPS host; here the test registers it by hand on
// loopback (a secure context) to see what it answers from its cache.
const seen: string[] = [];
test.use({
  extra: async ({}, use) => {
    await use((req, res) => {
      const path = new URL(req.url ?? '/', 'http://x').pathname;
      seen.push(path);
      if (path !== '/seasons.json') return false;
      res.writeHead(200, { 'content-type': 'application/json' }).end('{"v":1}');
      return true;
    });
  },
});

test('the offline worker keeps pictures but never hides a no-store request', async ({ page, site }) => {
  await page.goto(site + '?debug');
  await page.evaluate(async () => {
    await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
  });
  await page.reload();
  await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);

  const count = (path: string) => seen.filter((p) => p === path).length;
  const get = (url: string, init?: RequestInit) =>
    page.evaluate(([u, i]) => fetch(u, i).then((r) => r.status), [url, init] as const);

  await get('./art/t0.webp');
  const artAfterFirst = count('/art/t0.webp');
  await get('./art/t0.webp');
  expect(count('/art/t0.webp')).toBe(artAfterFirst);

  const seasonsBefore = count('/seasons.json');
  await get('./seasons.json', { cache: 'no-store' });
  await get('./seasons.json', { cache: 'no-store' });
  expect(count('/seasons.json')).toBe(seasonsBefore + 2);
});
