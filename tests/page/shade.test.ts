// The shade behind a card: the game and the display softened by 3 px and darkened, with the
// seasonal particles falling between them and the shade, softened too.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';

/** Opens the game in winter (snow) with the short splash. */
async function openWinter(page: Page, site: string): Promise<void> {
  await page.setViewportSize({ width: 1100, height: 800 });
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  await page.goto(`${site}?season=winter`);
  await expect(page.locator('#splash')).toHaveCount(0);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await expect(page.locator('#zq-fx')).not.toHaveClass('off');
}

/** Waits until every entrance animation and transition has run to its end. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const finite = document
      .getAnimations()
      .filter((a) => Number.isFinite(Number(a.effect?.getComputedTiming().endTime ?? Infinity)));
    await Promise.all(finite.map((a) => a.finished.catch(() => undefined)));
    // Two more frames, so what finished is also on the screen.
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}

/** How far apart two screenshots of the page are: the mean and the 99th percentile of every channel's difference. */
async function difference(page: Page, a: Buffer, b: Buffer): Promise<{ mean: number; p99: number; max: number }> {
  return page.evaluate(
    async ([one, two]) => {
      const load = async (data: string) => {
        const img = new Image();
        img.src = `data:image/png;base64,${data}`;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext('2d')!;
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, c.width, c.height).data;
      };
      const [p, q] = [await load(one), await load(two)];
      const counts = new Array<number>(256).fill(0);
      let sum = 0;
      let n = 0;
      for (let i = 0; i < p.length; i += 4) {
        for (let c = 0; c < 3; c++) {
          const d = Math.abs(p[i + c] - q[i + c]);
          counts[d]++;
          sum += d;
          n++;
        }
      }
      let seen = 0;
      let p99 = 0;
      let max = 0;
      for (let d = 0; d < 256; d++) {
        if (counts[d] === 0) continue;
        max = d;
        seen += counts[d];
        if (seen < 0.99 * n) p99 = d + 1;
      }
      return { mean: sum / n, p99, max };
    },
    [a.toString('base64'), b.toString('base64')],
  );
}

/**
 * The steepest step in opacity between two pixels side by side on the particle layer, over a few
 * frames: a sharp particle's rim steps at once, a softened one fades over a few pixels, whatever
 * the particle's size (a large softened particle keeps its full opacity in the middle).
 */
async function particleEdge(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const fx = document.getElementById('zq-fx') as HTMLCanvasElement;
    const ctx = fx.getContext('2d')!;
    let steepest = 0;
    for (let f = 0; f < 3; f++) {
      await new Promise((done) => requestAnimationFrame(done));
      const { data, width } = ctx.getImageData(0, 0, fx.width, fx.height);
      for (let i = 3; i + 4 < data.length; i += 4) {
        if ((i >> 2) % width === width - 1) continue;
        const step = Math.abs(data[i + 4] - data[i]);
        if (step > steepest) steepest = step;
      }
    }
    return steepest;
  });
}

/** A fingerprint of where the particles are now. */
const particleSpots = (page: Page) =>
  page.evaluate(() => {
    const fx = document.getElementById('zq-fx') as HTMLCanvasElement;
    const d = fx.getContext('2d')!.getImageData(0, 0, fx.width, fx.height).data;
    let h = 0;
    for (let i = 3; i < d.length; i += 4 * 7) h = (h * 31 + d[i]) | 0;
    return h;
  });

test('the shade looks as the browser blurs the same still scene by 3 px', async ({ page, site }) => {
  test.setTimeout(120_000);
  await openWinter(page, site);
  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card')).toBeVisible();
  // The still holds the map and the display: the display itself stands aside.
  await expect(page.locator('body')).toHaveClass(/m3-hud-still/);
  await expect(page.locator('#hud')).toHaveCSS('visibility', 'hidden');
  // The particles move, so they are masked from both pictures.
  await page.addStyleTag({ content: '#zq-fx { visibility: hidden; }' });
  await settle(page);
  const ours = await page.screenshot();

  // The reference: the unsoftened game canvas (it holds the very frame the still was made from,
  // since the map is not drawn again under a card) and the display, blurred behind the shade by
  // the browser's own backdrop filter.
  await page.addStyleTag({
    content:
      '#m3-still { display: none !important; }' +
      ' body.m3-shaded #hud { filter: none !important; transition: none !important; visibility: visible !important; }' +
      ' .m3-shade { background: #08061899 !important; backdrop-filter: blur(3px) !important; animation: none !important; }',
  });
  await settle(page);
  const reference = await page.screenshot();
  const d = await difference(page, ours, reference);
  expect(d.mean, JSON.stringify(d)).toBeLessThan(1);
  expect(d.p99, JSON.stringify(d)).toBeLessThanOrEqual(6);

  // And it is not the same picture unblurred: the comparison can tell.
  await page.addStyleTag({ content: '.m3-shade { backdrop-filter: none !important; }' });
  await settle(page);
  const sharp = await difference(page, ours, await page.screenshot());
  expect(sharp.p99).toBeGreaterThan(6);
});

test('particles fall beneath the shade softened, over the map and over a level, and sharp again after', async ({ page, site }) => {
  test.setTimeout(120_000);
  await openWinter(page, site);
  // Sharp rims step by about 200 in one pixel; softened ones by under 20.
  const open = await particleEdge(page);
  expect(open).toBeGreaterThan(100);

  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card')).toBeVisible();
  await expect(page.locator('body')).toHaveClass(/m3-shaded/);
  const before = await particleSpots(page);
  await expect.poll(() => particleSpots(page)).not.toBe(before);
  const soft = await particleEdge(page);
  expect(soft).toBeGreaterThan(0);
  expect(soft).toBeLessThan(open * 0.25);

  await page.click('#ui [data-a=go]');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
  await expect(page.locator('body')).not.toHaveClass(/m3-shaded/);
  expect(await particleEdge(page)).toBeGreaterThan(100);

  await page.click('#hud [data-a=pause]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Paused');
  const paused = await particleSpots(page);
  await expect.poll(() => particleSpots(page)).not.toBe(paused);
  expect(await particleEdge(page)).toBeLessThan(open * 0.25);
  // The display is in the still under the shade, and back in its place when the card closes.
  await expect(page.locator('body')).toHaveClass(/m3-hud-still/);
  await page.click('#ui [data-a=close]');
  await expect(page.locator('#hud')).toHaveCSS('visibility', 'visible');
  await expect(page.locator('#hud')).toHaveCSS('filter', 'none');
  await expect(page.locator('#m3-still')).toBeHidden();
});
