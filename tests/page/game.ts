// Helpers for page tests that play the game as a player would: firing planned shots with real
// pointer presses on the canvas, reading what is stored and what the canvas shows.
import type { Page } from '@playwright/test';
import { expect } from '@playwright/test';
import type { Board, LevelRecord } from '../../web/rules';
import type { SaveRecord } from '../../web/host/types';
import { flightSeconds, replay, saveKeyOf } from './plan';
import type { LookId, Shot } from './plan';

export * from './plan';

/**
 * Fires one shot with a press and release on the canvas and waits until it has landed. The
 * shots display may count the shot while it still flies, so the wait also covers its flight
 * time; a press that found the previous shot still in the air is ignored by the game and made
 * again.
 */
export async function fire(page: Page, shot: Shot, shotsLeftAfter: number, flight: number): Promise<void> {
  const moves = page.locator('#hud .m3-moves b');
  let pressed = 0;
  for (let attempt = 0; ; attempt++) {
    await page.mouse.move(shot.x, shot.y);
    await page.mouse.down();
    await page.mouse.up();
    pressed = Date.now();
    try {
      await expect(moves).toHaveText(String(Math.max(0, shotsLeftAfter)), { timeout: flight * 1000 + 3000 });
      break;
    } catch (err) {
      if (attempt >= 2) throw err;
    }
  }
  const landed = pressed + flight * 1000 + 250;
  if (landed > Date.now()) await page.waitForTimeout(landed - Date.now());
}

/** Plays the shots in order, waiting for each to land; the level record gives the counts. */
export async function playShots(page: Page, level: LevelRecord, shots: Shot[]): Promise<void> {
  for (let i = 0; i < shots.length; i++) {
    const board = replay(level, shots.slice(0, i + 1)) as Board;
    await fire(page, shots[i], board.moves, flightSeconds(level, shots, i));
  }
}

/** Opens the game with the short splash; `init` runs before the page's own script. */
export async function openGame(page: Page, site: string): Promise<void> {
  await page.addInitScript(() => localStorage.setItem('zaqpop.debug', '1'));
  await page.goto(site);
  await expect(page.locator('#splash')).toHaveCount(0);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
}

export async function storedSave(page: Page, id: LookId = 'bubble'): Promise<SaveRecord | null> {
  const text = await page.evaluate((key) => localStorage.getItem(key), saveKeyOf(id));
  return text === null ? null : JSON.parse(text);
}

/** The canvas pixel at window point (x, y) as [r, g, b]. */
export async function pixel(page: Page, x: number, y: number): Promise<[number, number, number]> {
  return page.evaluate(
    ([px, py]) => {
      const canvas = document.getElementById('game') as HTMLCanvasElement;
      const ratio = canvas.width / canvas.clientWidth;
      const d = canvas.getContext('2d')!.getImageData(Math.round(px * ratio), Math.round(py * ratio), 1, 1).data;
      return [d[0], d[1], d[2]] as [number, number, number];
    },
    [x, y],
  );
}

/** The canvas pixel once it has stopped changing (pictures still loading draw plain discs). */
export async function steadyPixel(page: Page, x: number, y: number): Promise<[number, number, number]> {
  let last = await pixel(page, x, y);
  for (let i = 0; i < 20; i++) {
    await page.waitForTimeout(150);
    const now = await pixel(page, x, y);
    if (now.join() === last.join()) return now;
    last = now;
  }
  return last;
}

/** Starts the next level to beat from its start card. */
export async function startFromCard(page: Page): Promise<void> {
  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card [data-a=go]')).toBeVisible();
  await page.click('#ui [data-a=go]');
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
}

/** Collects uncaught page errors so a test can assert there were none. */
export function watchErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}
