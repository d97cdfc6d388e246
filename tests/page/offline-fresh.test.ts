import { expect, test } from './fixtures';

// The worker only registers itself on a real HTTPS host; here the test registers it by hand on
// loopback (a secure context) to see what it answers from its cache.
const seen: string[] = [];
const count = (path: string) => seen.filter((p) => p === path).length;
test.use({
  extra: async ({}, use) => {
    await use((req, res) => {
      const path = new URL(req.url ?? '/', 'http://x').pathname;
      seen.push(path);
      if (path === '/art/fresh.webp') {
        // A picture with a fixed name that a later release redraws.
        res.writeHead(200, { 'content-type': 'image/webp' }).end(count(path) === 1 ? 'first' : 'redrawn');
        return true;
      }
      if (path !== '/seasons.json') return false;
      res.writeHead(200, { 'content-type': 'application/json' }).end('{"v":1}');
      return true;
    });
  },
});

test('the offline worker keeps hashed files, revalidates fixed-name pictures and never hides a no-store request', async ({ page, site }) => {
  await page.goto(site + '?debug');
  await page.evaluate(async () => {
    await navigator.serviceWorker.register('./sw.js');
    await navigator.serviceWorker.ready;
  });
  await page.reload();
  await expect.poll(() => page.evaluate(() => !!navigator.serviceWorker.controller)).toBe(true);

  const get = (url: string, init?: RequestInit) =>
    page.evaluate(([u, i]) => fetch(u, i).then((r) => r.status), [url, init] as const);
  const text = (url: string) => page.evaluate((u) => fetch(u).then((r) => r.text()), url);

  // A content-hashed file comes from the cache alone.
  const script = await page.evaluate(() => document.querySelector('script[src]')?.getAttribute('src') ?? '');
  expect(script).toMatch(/assets\/app-[0-9a-f]{8}\.js$/);
  const hashed = '/' + script.replace(/^\.\//, '');
  await get(script);
  const hashedBefore = count(hashed);
  await get(script);
  expect(count(hashed)).toBe(hashedBefore);

  // A fixed-name picture answers from the cache at once and is fetched again behind it, so the
  // next start shows the new release's picture.
  expect(await text('./art/fresh.webp')).toBe('first');
  expect(await text('./art/fresh.webp')).toBe('first');
  await expect.poll(() => count('/art/fresh.webp'), { timeout: 10_000 }).toBe(2);
  await expect.poll(() => text('./art/fresh.webp'), { timeout: 10_000 }).toBe('redrawn');

  const seasonsBefore = count('/seasons.json');
  await get('./seasons.json', { cache: 'no-store' });
  await get('./seasons.json', { cache: 'no-store' });
  expect(count('/seasons.json')).toBe(seasonsBefore + 2);
});
