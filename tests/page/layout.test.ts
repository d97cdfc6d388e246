import { controlsAlreadySeen, expect, test } from './fixtures';
import { nextFrames, openGame, pixel, screenOf, startFromCard, steadyPixel } from './game';

interface Box {
  sel: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Boxes of the visible panel parts, for overlap and fit checks. */
async function boxes(page: import('@playwright/test').Page, selectors: string[]): Promise<Box[]> {
  return page.evaluate((sels) => {
    return sels.flatMap((sel) =>
      [...document.querySelectorAll(sel)].map((el) => {
        const r = el.getBoundingClientRect();
        return { sel, x: r.x, y: r.y, w: r.width, h: r.height };
      }),
    );
  }, selectors);
}

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;

async function expectWhole(page: import('@playwright/test').Page, W: number, H: number, selectors: string[]) {
  const scroll = await page.evaluate(() => ({
    w: document.documentElement.scrollWidth,
    h: document.documentElement.scrollHeight,
    bw: document.body.scrollWidth,
    bh: document.body.scrollHeight,
  }));
  expect(Math.max(scroll.w, scroll.bw)).toBeLessThanOrEqual(W);
  expect(Math.max(scroll.h, scroll.bh)).toBeLessThanOrEqual(H);
  const found = await boxes(page, selectors);
  for (const b of found) {
    expect(b.x, `${b.sel} left`).toBeGreaterThanOrEqual(0);
    expect(b.y, `${b.sel} top`).toBeGreaterThanOrEqual(0);
    expect(b.x + b.w, `${b.sel} right`).toBeLessThanOrEqual(W + 0.5);
    expect(b.y + b.h, `${b.sel} bottom`).toBeLessThanOrEqual(H + 0.5);
  }
  for (let i = 0; i < found.length; i++) {
    for (let j = i + 1; j < found.length; j++) {
      expect(overlaps(found[i], found[j]), `${found[i].sel} and ${found[j].sel} overlap`).toBe(false);
    }
  }
  return found;
}

const MAP_PARTS = ['#hud .m3-title', '#hud .m3-pills > *', '#hud .m3-bottom > *'];
const PLAY_PARTS = ['#hud .m3-top > *', '#hud .m3-score', '#hud .m3-bst'];

test('a level drawn at 1100×800 has its shooter at about (550, 639)', async ({ page, site }) => {
  await openGame(page, site);
  await startFromCard(page);
  const R = screenOf(1100, 800).R;
  // A tap on the shooter swaps the loaded bubble with the next one (level 1 deals two colours
  // that differ) with a click sound, so the colour at its centre changes; a tap just outside it
  // changes nothing. Pointer handlers act at once, so two frames after the tap show its effect.
  const clicks = () => page.evaluate(() => (window as unknown as { zaqpopProbe: { sounds: string[] } }).zaqpopProbe.sounds.filter((n) => n === 'ui').length);
  const before = await steadyPixel(page, 550, 639);
  const clicked = await clicks();
  await page.mouse.click(550 + 1.7 * R, 639);
  await nextFrames(page);
  expect(await clicks()).toBe(clicked);
  expect(await pixel(page, 550, 639)).toEqual(before);
  await page.mouse.click(550, 639);
  await expect.poll(clicks).toBe(clicked + 1);
  await expect.poll(() => pixel(page, 550, 639)).not.toEqual(before);
  await expect(page.locator('#hud .m3-moves b')).toHaveText('26');
});

for (const [W, H] of [
  [360, 520],
  [1100, 800],
  [2560, 1440],
]) {
  test(`a ${W}×${H} window shows the whole game without overlap`, async ({ page, site }) => {
    await page.setViewportSize({ width: W, height: H });
    await openGame(page, site);
    await expectWhole(page, W, H, MAP_PARTS);
    await page.click('#hud [data-a=play]');
    const card = (await boxes(page, ['#ui .m3-card']))[0];
    expect(card.y).toBeGreaterThanOrEqual(0);
    expect(card.y + card.h).toBeLessThanOrEqual(H);
    await page.click('#ui [data-a=go]');
    await expect(page.locator('#hud.m3-playhud')).toBeVisible();
    const parts = await expectWhole(page, W, H, PLAY_PARTS);
    // The board panel lies between the score row and the booster row.
    const s = screenOf(W, H);
    const score = parts.find((b) => b.sel === '#hud .m3-score') as Box;
    const boost = parts.find((b) => b.sel === '#hud .m3-bst') as Box;
    expect(score.y + score.h).toBeLessThanOrEqual(s.oy - 6);
    expect(s.Sy + 1.9 * s.R + 8).toBeLessThanOrEqual(boost.y - 4);
  });
}

test('a resize keeps the game whole and the backing store at most twice the window', async ({ browser, site }) => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, deviceScaleFactor: 3 });
  await controlsAlreadySeen(context);
  const page = await context.newPage();
  await openGame(page, site);
  const size = () =>
    page.evaluate(() => {
      const c = document.getElementById('game') as HTMLCanvasElement;
      return [c.width, c.height, c.clientWidth, c.clientHeight];
    });
  expect(await size()).toEqual([2200, 1600, 1100, 800]);
  await startFromCard(page);
  await page.setViewportSize({ width: 500, height: 700 });
  await expect.poll(size).toEqual([1000, 1400, 500, 700]);
  await expectWhole(page, 500, 700, PLAY_PARTS);
  // The board follows the new size: the shooter answers a tap at its new place.
  const s = screenOf(500, 700);
  const before = await steadyPixel(page, s.Sx, s.Sy);
  await page.mouse.click(Math.round(s.Sx), Math.round(s.Sy));
  await expect.poll(() => pixel(page, s.Sx, s.Sy)).not.toEqual(before);
  await page.click('#hud [data-a=pause]');
  await page.click('#ui [data-a=map]');
  await page.setViewportSize({ width: 360, height: 520 });
  await expectWhole(page, 360, 520, MAP_PARTS);
  await context.close();
});
