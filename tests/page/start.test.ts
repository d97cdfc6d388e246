import { expect, test } from './fixtures';
import { openGame } from './game';

test('the index document carries its head and the splash, which fades and goes', async ({ page, site }) => {
  // Notes what happens to the splash, in order.
  await page.addInitScript(() => {
    const seen: string[] = ((window as unknown as { splashSeen: string[] }).splashSeen = []);
    new MutationObserver(() => {
      const splash = document.getElementById('splash');
      const state = !splash ? 'removed' : splash.classList.contains('out') ? 'out' : 'shown';
      if (seen[seen.length - 1] !== state && (seen.length || state === 'shown')) seen.push(state);
    }).observe(document, { childList: true, subtree: true, attributes: true });
  });
  await page.goto(site);
  await expect(page).toHaveTitle('zaqpop: Bubble Pop - a zaqora game');
  const head = await page.evaluate(() => ({
    viewport: document.querySelector('meta[name=viewport]')?.getAttribute('content'),
    theme: document.querySelector('meta[name=theme-color]')?.getAttribute('content'),
    description: document.querySelector('meta[name=description]')?.getAttribute('content'),
    icon: document.querySelector('link[rel=icon]')?.getAttribute('href'),
    touch: document.querySelector('link[rel=apple-touch-icon]')?.getAttribute('href'),
    manifest: document.querySelector('link[rel=manifest]')?.getAttribute('href'),
  }));
  const served = await (await page.request.get(site)).text();
  const order = await page.evaluate((html) => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    return {
      children: [...doc.body.children].map((el) => `${el.tagName.toLowerCase()}#${el.id}.${el.className}`),
      splash: doc.querySelector('#splash p')?.innerHTML,
      logo: doc.querySelector('#splash img')?.getAttribute('src'),
    };
  }, served);
  expect(order).toEqual({
    children: ['div#splash.', 'canvas#game.', 'div#hud.', 'div#ui.hidden', 'noscript#.'],
    splash: 'a zaqora game <span>by tolvane</span>',
    logo: './zaqora-logo.svg',
  });
  expect(head).toMatchObject({
    theme: '#1c0b52',
    icon: './favicon.svg',
    touch: './icon-192.png',
    manifest: './manifest.webmanifest',
  });
  expect(head.viewport).toContain('viewport-fit=cover');
  expect(head.viewport).toContain('user-scalable=no');
  expect(head.description).toMatch(/^zaqpop: A classic bubble shooter with thousands of levels/);
  await expect(page.locator('#game')).toHaveAttribute('aria-label', 'zaqpop board');

  // Without the diagnostic switch the splash stays a moment, fades, then leaves the document.
  await expect(page.locator('#splash')).toHaveCount(0, { timeout: 5000 });
  expect(await page.evaluate(() => (window as unknown as { splashSeen: string[] }).splashSeen)).toEqual([
    'shown',
    'out',
    'removed',
  ]);

  const manifest = await (await page.request.get(new URL('./manifest.webmanifest', site).href)).json();
  expect(manifest).toMatchObject({
    name: 'zaqpop: Bubble Pop',
    short_name: 'zaqpop',
    start_url: './',
    scope: './',
    display: 'fullscreen',
    background_color: '#131824',
    theme_color: '#131824',
  });
  expect(manifest.icons.map((i: { sizes: string; purpose: string }) => `${i.sizes} ${i.purpose}`)).toEqual([
    '192x192 any maskable',
    '512x512 any maskable',
  ]);
});

test('the daily level has its own start card and plays like any level', async ({ page, site }) => {
  await openGame(page, site);
  await page.click('#hud [data-a=daily]');
  const card = page.locator('#ui .m3-card');
  await expect(card.locator('h2')).toHaveText('Daily level');
  await expect(card.locator('.m3-sub')).toHaveText(/^\d+ shots · same for everyone today$/);
  await expect(card.locator('.m3-stars')).toHaveCount(0);
  const shots = (await card.locator('.m3-sub').textContent())!.split(' ')[0];
  await card.locator('[data-a=godaily]').click();
  await expect(page.locator('#hud.m3-playhud .m3-moves b')).toHaveText(shots);
  await page.click('#hud [data-a=pause]');
  await expect(page.locator('#ui [data-a=godaily]')).toHaveText('Start again');
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
});
