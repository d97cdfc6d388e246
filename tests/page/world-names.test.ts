// The world names on the map read against every world's sky: their white letters against what
// lies right around them, sampled from the drawn canvas.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { WORLDS } from '../../web/host/config';
import { lookConfig, openGame } from './game';

const H = 800;
/** Where the name of the world starting at level n is drawn, at map offset `offset`. */
const nameY = (n: number, offset: number) => H - 160 - (n - 1) * 92 + offset + 62;

/**
 * The contrast of the name's letters against the ring of pixels one and two pixels outside them:
 * the letters are found by drawing the same text, in the same font, on a canvas of the test's own.
 */
async function nameContrast(page: Page, name: string, cy: number) {
  return page.evaluate(
    async ([text, y]) => {
      await document.fonts.ready;
      const game = document.getElementById('game') as HTMLCanvasElement;
      const ratio = game.width / game.clientWidth;
      const bw = 280;
      const bh = 44;
      const x0 = Math.round(game.clientWidth / 2 - bw / 2);
      const y0 = Math.round(y - bh / 2);
      const m = document.createElement('canvas');
      m.width = bw;
      m.height = bh;
      const mc = m.getContext('2d')!;
      mc.font = '700 18px Fredoka, system-ui, sans-serif';
      mc.textAlign = 'center';
      mc.textBaseline = 'middle';
      mc.fillText(text, game.clientWidth / 2 - x0, y - y0);
      const mask = mc.getImageData(0, 0, bw, bh).data;
      const big = game.getContext('2d')!.getImageData(x0 * ratio, y0 * ratio, bw * ratio, bh * ratio).data;
      const at = (x: number, yy: number) => mask[(yy * bw + x) * 4 + 3];
      const lum = (x: number, yy: number) => {
        const i = (Math.round(yy * ratio) * bw * ratio + Math.round(x * ratio)) * 4;
        const lin = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
        return 0.2126 * lin(big[i]) + 0.7152 * lin(big[i + 1]) + 0.0722 * lin(big[i + 2]);
      };
      const fill: number[] = [];
      const ring: number[] = [];
      for (let yy = 3; yy < bh - 3; yy++) {
        for (let x = 3; x < bw - 3; x++) {
          const a = at(x, yy);
          if (a === 255 && at(x - 1, yy) === 255 && at(x + 1, yy) === 255 && at(x, yy - 1) === 255 && at(x, yy + 1) === 255) {
            fill.push(lum(x, yy));
          } else if (a === 0) {
            // Outside the letters: in the ring when a letter pixel lies within two pixels.
            let near = false;
            for (let dy = -2; dy <= 2 && !near; dy++) for (let dx = -2; dx <= 2 && !near; dx++) near = at(x + dx, yy + dy) >= 128;
            if (near) ring.push(lum(x, yy));
          }
        }
      }
      const median = (xs: number[]) => [...xs].sort((p, q) => p - q)[xs.length >> 1] ?? 0;
      const f = median(fill);
      const r = median(ring);
      return { fill: f, ring: r, contrast: (Math.max(f, r) + 0.05) / (Math.min(f, r) + 0.05), letters: fill.length };
    },
    [name, cy] as [string, number],
  );
}

test('every world name stands out at 3:1 or more against its sky', async ({ page, site }) => {
  // A player far up the map, so that the first level of every world can be scrolled into view.
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('zaqpop.save.v1', JSON.stringify({ top: 130 }));
    }
  });
  await openGame(page, site);
  await page.mouse.move(40, 400);
  const gems = lookConfig('bubble');
  const worlds = WORLDS;
  let offset = 0;
  // To the bottom: level 1 rests 160 pixels above the bottom edge.
  await page.mouse.wheel(0, 1_000_000);
  const seen = new Set<string>();
  for (let k = 0; k < 6; k++) {
    const n = 1 + 20 * k;
    // The name in the middle of the window (level 1's stays where it is at the bottom).
    const want = Math.max(0, (n - 1) * 92 - (H - 160) + 338);
    await page.mouse.wheel(0, offset - want);
    offset = want;
    const world = worlds[(k + gems.seed) % 6];
    const y = nameY(n, offset);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const c = await nameContrast(page, world.name, y);
    expect(c.letters, world.name).toBeGreaterThan(40);
    expect(c.contrast, `${world.name}: ${JSON.stringify(c)}`).toBeGreaterThanOrEqual(3);
    seen.add(world.name);
  }
  expect(seen.size).toBe(6);
});
