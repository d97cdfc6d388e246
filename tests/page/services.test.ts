// The player services as the player meets them on the map and in play: the menu bar, the daily
// gift, season points from a win, the shop restyling the board, the falling effect, toasts and
// the panels' backdrop. The calendar clock is fixed with the browser's clock emulation.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { finishLevel, mapLevel, planShots, screenOf, startFromCard, steadyPixel, watchErrors } from './game';

const W = 1100;
const H = 800;
const WINTER_DAY = new Date(2026, 11, 15, 12);
const WALLET = 'zaqora.zq.zaqpop';

interface OpenOptions {
  /** The calendar day the page sees. */
  day?: Date;
  /** Records put into storage before the page's script runs. */
  stored?: Record<string, string>;
  /** The short splash and no daily offer (the stored diagnostic marker). */
  diagnostic?: boolean;
}

async function open(page: Page, site: string, opts: OpenOptions = {}): Promise<void> {
  await page.clock.setFixedTime(opts.day ?? WINTER_DAY);
  const stored = { ...(opts.diagnostic === false ? {} : { 'zaqpop.debug': '1' }), ...opts.stored };
  await page.addInitScript((records) => {
    // Only on the first load, so that what the page stores survives a reload.
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    for (const [key, value] of Object.entries(records)) localStorage.setItem(key, value);
  }, stored);
  await page.goto(site);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
}

const wallet = (record: object) => ({ [WALLET]: JSON.stringify({ v: 1, ...record }) });

async function storedWallet(page: Page): Promise<Record<string, any>> {
  return JSON.parse((await page.evaluate((key) => localStorage.getItem(key), WALLET)) ?? 'null');
}

const panel = (page: Page) => page.locator('#zq.zq-open .zq-panel');

test('the menu bar shows the season with its days left, the daily gift, the shop and the gems', async ({ page, site }) => {
  const errors = watchErrors(page);
  await open(page, site, { stored: wallet({ gems: 12345 }) });
  const bar = page.locator('#hud .m3-zq .zq-bar');
  const season = bar.locator('.zq-season');
  await expect(season.locator('b')).toHaveText('Winter');
  await expect(season.locator('small')).toHaveText('Snow is falling on zaqora · 76 days left');
  await expect(season.locator('canvas.zq-motif')).toHaveAttribute('data-done', '1');
  await expect(season.locator('.zq-badge')).toHaveCount(0);
  await expect(bar.locator('.zq-row > *')).toHaveText(['Daily gift', 'Shop', '12,345']);
  await expect(bar.locator('[data-zq=daily].zq-glow .zq-dot')).toHaveCount(1);
  // The season colours reach the style sheet.
  expect(await season.evaluate((el) => getComputedStyle(el).backgroundImage)).toContain('rgb(91, 143, 214)');
  await expect(page.locator('#zq-fx')).toBeVisible();
  expect(await page.locator('#zq-fx').evaluate((c: HTMLCanvasElement) => [c.width, c.height])).toEqual([W, H]);
  expect(errors).toEqual([]);
});

test('a cached seasons file with markup in its names shows the markup as text', async ({ page, site }) => {
  const errors = watchErrors(page);
  const file = {
    v: 1,
    updated: '2026-12-01',
    seasons: [
      {
        id: 'frost',
        name: '<img src=x onerror="window.hacked=1">Frost',
        kind: 'base',
        from: '12-01',
        to: '12-31',
        motif: 'snowflake',
        particles: 'snow',
        tagline: 'Cold & <b>bright</b>',
        palette: { base: '#336699', deep: '#112233', light: '#eef6ff', accent: '#99ccff', glow: '#ffffff' },
      },
    ],
  };
  await open(page, site, { stored: { 'zaqora.seasons': JSON.stringify(file) } });
  const season = page.locator('#hud .zq-season');
  await expect(season.locator('b')).toHaveText('<img src=x onerror="window.hacked=1">Frost');
  await expect(season.locator('small')).toHaveText('Cold & <b>bright</b> · 17 days left');
  await season.click();
  await expect(panel(page).locator('h2')).toHaveText('<img src=x onerror="window.hacked=1">Frost season');
  await expect(page.locator('#zq img, #hud img[src=x]')).toHaveCount(0);
  expect(await page.evaluate(() => (window as unknown as { hacked?: number }).hacked)).toBeUndefined();
  expect(errors).toEqual([]);
});

test('with no season running the menu bar has only its row, and nothing falls', async ({ page, site }) => {
  // 29 February 2032: between winter and spring, with no event.
  await open(page, site, { day: new Date(2032, 1, 29, 12) });
  const bar = page.locator('#hud .zq-bar');
  await expect(bar.locator('.zq-row > *')).toHaveText(['Daily gift', 'Shop', '0']);
  await expect(bar.locator('.zq-season')).toHaveCount(0);
  await expect(page.locator('#zq-fx')).toHaveClass('off');
  await expect(page.locator('#zq-fx')).toBeHidden();
});

test('the daily gift is offered 1.9 s after start and claimed', async ({ page, site }) => {
  const errors = watchErrors(page);
  // The installed clock runs on at once, so it starts a minute early and pauses ahead of itself.
  await page.clock.install({ time: WINTER_DAY.getTime() - 60_000 });
  await page.clock.pauseAt(WINTER_DAY);
  await page.goto(site);
  await page.clock.runFor(1800);
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  await page.clock.runFor(150);
  await expect(panel(page).locator('h2')).toHaveText('Daily gift');
  await expect(panel(page).locator('.zq-day.now')).toHaveText('Day 110');

  await panel(page).locator('[data-zq=take-daily]').click();
  await expect(page.locator('#zq-toasts .zq-toast')).toHaveText(['+10 gems']);
  await expect(panel(page).locator('.zq-head .zq-gems')).toHaveText('10');
  await expect(panel(page).locator('.zq-day.done')).toHaveCount(1);
  await expect(panel(page).locator('.zq-sub').last()).toHaveText('Claimed today. Come back tomorrow!');
  expect(await storedWallet(page)).toMatchObject({ gems: 10, daily: { last: '2026-12-15', step: 1, total: 1 } });
  // Claiming in a season earns 5 season points.
  expect((await storedWallet(page)).seasons['winter-2026'].pts).toBe(5);

  // Closing redraws the map, whose menu bar now shows the gems and no dot.
  await panel(page).locator('.zq-x').click();
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  await expect(page.locator('#hud .zq-gems')).toHaveText('10');
  await expect(page.locator('#hud .zq-dot')).toHaveCount(0);
  expect(errors).toEqual([]);
});

test('season points from a won level raise the track and announce the reward', async ({ page, site }) => {
  test.setTimeout(120_000);
  const errors = watchErrors(page);
  await open(page, site, { stored: wallet({ seasons: { 'winter-2026': { pts: 8, free: [], prem: [] } } }) });
  const level = mapLevel('bubble', 1);
  await finishLevel(page, level, planShots(level, W, H, 'win'));
  await expect(page.locator('#ui .m3-card.results.win')).toBeVisible({ timeout: 10_000 });
  await expect(page.locator('#zq-toasts .zq-toast')).toContainText(['Winter reward ready! Open the season to claim it.']);
  const pts = (await storedWallet(page)).seasons['winter-2026'].pts as number;
  // 2 points plus the stars won (one to three).
  expect(pts).toBeGreaterThanOrEqual(11);
  expect(pts).toBeLessThanOrEqual(13);

  await page.locator('#ui [data-a=next]').click();
  await page.locator('#ui [data-a=close]').click();
  await expect(page.locator('#hud .zq-season .zq-badge')).toHaveText('1');
  await page.locator('#hud .zq-season').click();
  await expect(panel(page).locator('.zq-hero small').first()).toHaveText(`76 days left · ${pts} season points`);
  await expect(panel(page).locator('.zq-tier.on')).toHaveCount(1);
  await panel(page).locator('[data-zq=claim][data-arg="0:f"]').click();
  await expect(page.locator('#zq-toasts .zq-toast').last()).toHaveText('+20 gems');
  await expect(panel(page).locator('.zq-tier').first().locator('.zq-tick')).toHaveCount(1);
  expect(errors).toEqual([]);
});

test('a board look bought in the shop colours the board panel in play', async ({ page, site }) => {
  const errors = watchErrors(page);
  await open(page, site, { stored: wallet({ gems: 300 }) });
  const s = screenOf(W, H);
  // Inside the panel's margin, left of the bubbles and above the shooter.
  const probe: [number, number] = [Math.round(s.ox - 3), Math.round(s.Sy - 4 * s.R)];

  await startFromCard(page);
  const before = await steadyPixel(page, ...probe);
  await page.locator('#hud [data-a=pause]').click();
  await page.locator('#ui [data-a=map]').click();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();

  await page.locator('#hud [data-zq=shop]').click();
  const aurora = panel(page).locator('.zq-item', { has: page.locator('canvas[data-zq-paint="item:aurora-board"]') });
  await expect(aurora.locator('[data-zq=buy]')).toHaveText('300');
  await aurora.locator('[data-zq=buy]').click();
  await expect(page.locator('#zq-toasts .zq-toast')).toHaveText(['Aurora board is yours!']);
  await expect(aurora.locator('.zq-mini.on')).toHaveText('Using');
  await expect(panel(page).locator('.zq-head .zq-gems')).toHaveText('0');
  await panel(page).locator('.zq-x').click();

  await startFromCard(page);
  const after = await steadyPixel(page, ...probe);
  // Aurora's deep colour #0e2a3a, laid at 85 % over the background.
  const deep = [0x0e, 0x2a, 0x3a];
  after.forEach((c, i) => expect(Math.abs(c - deep[i])).toBeLessThanOrEqual(40));
  expect(Math.abs(after[2] - before[2])).toBeGreaterThan(30);
  expect(await storedWallet(page)).toMatchObject({ gems: 0, inv: ['aurora-board'], eq: { board: 'aurora-board' } });
  expect(errors).toEqual([]);
});

test('turning effects off hides the overlay, and "This season" brings it back', async ({ page, site }) => {
  await open(page, site);
  const fx = page.locator('#zq-fx');
  await expect(fx).toBeVisible();
  await page.locator('#hud [data-zq=shop]').click();
  await panel(page).locator('[data-zq=tab][data-arg=fx]').click();
  await panel(page).locator('[data-zq=fx][data-arg=off]').click();
  await expect(fx).toHaveClass('off');
  await expect(fx).toBeHidden();
  await expect(panel(page).locator('.zq-seg .on')).toHaveText('Off');
  await expect(panel(page).locator('.zq-item.on')).toHaveCount(0);
  // The setting is kept: a reload starts with nothing falling.
  await page.reload();
  await expect(page.locator('#zq-fx')).toBeHidden();
  await page.locator('#hud [data-zq=shop]').click();
  await panel(page).locator('[data-zq=tab][data-arg=fx]').click();
  await panel(page).locator('[data-zq=fx][data-arg=auto]').click();
  await expect(page.locator('#zq-fx')).toBeVisible();
});

test('the snow layer is see-through between the flakes and shows the flakes at their alpha', async ({ page, site }) => {
  // A paused clock holds both the map and the snow still while the window is compared.
  await page.clock.install({ time: WINTER_DAY.getTime() - 60_000 });
  await page.clock.pauseAt(WINTER_DAY);
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  await page.goto(site);
  await page.clock.runFor(3000);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  const shot = (await page.screenshot()).toString('base64');
  const found = await page.evaluate(async (png) => {
    const read = (source: CanvasImageSource) => {
      const c = document.createElement('canvas');
      c.width = innerWidth;
      c.height = innerHeight;
      const g = c.getContext('2d')!;
      g.drawImage(source, 0, 0, c.width, c.height);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const screen = read(img);
    const game = read(document.getElementById('game') as HTMLCanvasElement);
    const fx = (document.getElementById('zq-fx') as HTMLCanvasElement).getContext('2d')!.getImageData(0, 0, innerWidth, innerHeight).data;
    // Below the menu bar, where only the map and the snow are.
    let clear = 0;
    let clearDiffers = 0;
    const flakeAlphas = new Array<number>(256).fill(0);
    let flakeDiffers = 0;
    let flake = 0;
    for (let y = 240; y < innerHeight - 120; y += 3) {
      for (let x = 0; x < innerWidth; x += 3) {
        const i = (y * innerWidth + x) * 4;
        const diff = Math.max(...[0, 1, 2].map((k) => Math.abs(screen[i + k] - game[i + k])));
        if (fx[i + 3] === 0) {
          clear++;
          if (diff > 8) clearDiffers++;
        } else if (fx[i + 3] > 150) {
          flakeAlphas[fx[i + 3]]++;
          flake++;
          if (diff > 8) flakeDiffers++;
        }
      }
    }
    // Where two flakes cross, the layer is more opaque than either, so the flakes' own alpha is
    // the commonest one among their pixels, not the highest.
    const commonAlpha = flakeAlphas.indexOf(Math.max(...flakeAlphas));
    return { clear, clearDiffers, commonAlpha, flake, flakeDiffers };
  }, shot);
  expect(found.clear).toBeGreaterThan(10_000);
  // Nothing of the layer shows where it has no flake (a little leeway for the pulsing node).
  expect(found.clearDiffers / found.clear).toBeLessThan(0.01);
  // Flakes are drawn at alpha 0.8, and they show.
  expect(found.flake).toBeGreaterThan(0);
  expect(found.commonAlpha).toBeGreaterThanOrEqual(195);
  expect(found.commonAlpha).toBeLessThanOrEqual(210);
  expect(found.flakeDiffers / found.flake).toBeGreaterThan(0.5);
});

test('with reduced motion nothing ever falls', async ({ page, site }) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await open(page, site);
  await expect(page.locator('#zq-fx')).toHaveClass('off');
  await expect(page.locator('#zq-fx')).toBeHidden();
  await page.locator('#hud [data-zq=shop]').click();
  await panel(page).locator('[data-zq=tab][data-arg=fx]').click();
  await panel(page).locator('[data-zq=equip][data-arg=fx-supporter]').click();
  await expect(page.locator('#zq-fx')).toBeHidden();
});

test('no more than two toasts show at once', async ({ page, site }) => {
  await open(page, site);
  await page.locator('#hud [data-zq=shop]').click();
  // The page notes the most toasts ever shown at once, from before the first press to the last
  // toast leaving.
  await page.evaluate(() => {
    const seen = window as unknown as { mostToasts: number };
    seen.mostToasts = 0;
    new MutationObserver(() => {
      seen.mostToasts = Math.max(seen.mostToasts, document.querySelectorAll('#zq-toasts .zq-toast').length);
    }).observe(document.body, { childList: true, subtree: true });
  });
  // Three quick presses on a price the player cannot pay; each shows the same toast.
  const box = await panel(page).locator('[data-zq=buy][data-arg=aurora-board]').boundingBox();
  for (let i = 0; i < 3; i++) await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2);
  const toasts = page.locator('#zq-toasts .zq-toast');
  await expect(toasts).toHaveText([
    'Not enough gems yet. Claim your daily gift and season rewards.',
    'Not enough gems yet. Claim your daily gift and season rewards.',
  ]);
  await expect(toasts).toHaveCount(0, { timeout: 10_000 });
  expect(await page.evaluate(() => (window as unknown as { mostToasts: number }).mostToasts)).toBe(2);
});

test('a click on the dimmed backdrop closes the panel; a click inside does not', async ({ page, site }) => {
  await open(page, site);
  await page.locator('#hud [data-zq=daily]').click();
  await expect(panel(page)).toBeVisible();
  await panel(page).locator('.zq-sub').first().click();
  await expect(page.locator('#zq')).toHaveClass('zq-open');
  await page.mouse.click(30, H - 30);
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  await expect(page.locator('#zq')).toBeEmpty();
});
