import { expect, test } from './fixtures';
import type { Page } from '@playwright/test';
import { LOOK_IDS, openGame, pixel, saveKeyOf, screenOf, startFromCard, steadyPixel, storedSave } from './game';

const W = 1100;
const H = 800;
const { ox, oy, R, Sx, Sy } = screenOf(W, H);
/** Centres of the first row's eleven bubbles (every level 1 starts with a full top row). */
const topRow = Array.from({ length: 11 }, (_, col) => ({ x: ox + (1 + 2 * col) * R, y: oy + R }));

const white = ([r, g, b]: [number, number, number]) => r > 235 && g > 235 && b > 235;

/** Waits until the level has been drawn: a bubble (a strong colour) sits in the shooter. */
async function levelDrawn(page: Page): Promise<void> {
  await expect
    .poll(async () => {
      const [r, g, b] = await pixel(page, Sx + 0.5 * R, Sy);
      return Math.max(r, g, b) - Math.min(r, g, b);
    }, { timeout: 20_000 })
    .toBeGreaterThan(100);
}

/** Waits until the symbol's white shows in the middle of the bubble at p. */
async function expectSymbol(page: Page, p: { x: number; y: number }, what: string): Promise<void> {
  await expect.poll(async () => white(await pixel(page, p.x, p.y)), { message: what, timeout: 20_000 }).toBe(true);
}

/** A record written before colour symbols existed. */
const OLDER = {
  v: 1,
  top: 1,
  stars: '',
  best: {},
  boost: { bomb: 3, rainbow: 2 },
  daily: { last: '', streak: 0, best: 0, bestDay: '' },
  settings: { sound: true, music: false },
  games: 4,
};

test('colour symbols: an older record reads as off, the switch draws them and is kept', async ({ page, site }) => {
  test.setTimeout(180_000);
  await page.addInitScript((older) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('zaqpop.save.v1', JSON.stringify(older));
      sessionStorage.setItem('seeded', '1');
    }
  }, OLDER);
  await openGame(page, site);
  await page.click('#hud [data-a=settings]');
  const toggle = page.locator('#ui .toggle[data-k=symbols]');
  await expect(toggle).toHaveText('Colour symbols');
  await expect(toggle).toHaveClass('toggle');
  await page.click('#ui [data-a=close]');

  await startFromCard(page);
  await levelDrawn(page);
  const points = [...topRow, { x: Sx, y: Sy }];
  const off: [number, number, number][] = [];
  for (const p of points) off.push(await steadyPixel(page, p.x, p.y));
  // A gem may catch the light in its middle, but most middles show the bubble's own colour.
  expect(off.filter(white).length).toBeLessThan(points.length / 3);

  await page.click('#hud [data-a=pause]');
  await page.click('#ui [data-a=map]');
  await page.click('#hud [data-a=settings]');
  await toggle.click();
  await expect(toggle).toHaveClass('toggle on');
  expect((await storedSave(page))?.settings).toEqual({ sound: true, music: false, symbols: true });
  await page.click('#ui [data-a=close]');

  await page.reload();
  await startFromCard(page);
  // A white symbol sits on the middle of every bubble: the board's and the loaded one.
  for (const p of points) await expectSymbol(page, p, `${p.x},${p.y}`);
});

test('colour symbols show in every look', async ({ page, site }) => {
  test.setTimeout(240_000);
  await openGame(page, site);
  for (const look of LOOK_IDS) {
    await page.evaluate(
      ([id, key]) => {
        localStorage.setItem('zaqpop.variant', id);
        localStorage.setItem(key, JSON.stringify({ settings: { sound: false, music: false, symbols: true } }));
      },
      [look, saveKeyOf(look)],
    );
    await page.reload();
    await startFromCard(page);
    for (const p of topRow.slice(0, 4)) await expectSymbol(page, p, `${look} ${p.x}`);
    await page.screenshot({ path: `build/symbols-${look}.png` });
    await page.click('#hud [data-a=pause]');
    await page.click('#ui [data-a=map]');
  }
});
