// Helpers for page tests that play the game as a player would: firing planned shots with real
// pointer presses on the canvas, reading what is stored and what the canvas shows.
import type { Page } from '@playwright/test';
import { expect } from '@playwright/test';
import type { Board, LevelRecord } from '../../web/rules';
import type { SaveRecord } from '../../web/host/types';
import type { Probe } from '../../web/host/probe';
import { replay, saveKeyOf } from './plan';
import type { LookId, Shot } from './plan';

export * from './plan';

/** The probe the page puts on the window in diagnostic mode (web/host/probe.ts). */
type ProbeWindow = { zaqpopProbe: Probe };

/** A count the page's test probe keeps. */
export function probeCount(page: Page, key: 'frames' | 'landed'): Promise<number> {
  return page.evaluate((k) => (window as unknown as ProbeWindow).zaqpopProbe[k], key);
}

/** Shots landed so far in this page. */
export const landedShots = (page: Page): Promise<number> => probeCount(page, 'landed');

/** Waits until more than `count` shots have landed. */
export async function waitForLanding(page: Page, count: number): Promise<void> {
  await page.waitForFunction((n) => (window as unknown as ProbeWindow).zaqpopProbe.landed > n, count);
}

/** Waits until the frame loop has run `n` more frames, so whatever was asked for is drawn. */
export async function nextFrames(page: Page, n = 2): Promise<void> {
  const now = await probeCount(page, 'frames');
  await page.waitForFunction((f) => (window as unknown as ProbeWindow).zaqpopProbe.frames >= f, now + n);
}

/** Waits until the map has come to rest and is drawn where it is. */
export async function mapAtRest(page: Page): Promise<void> {
  await page.waitForFunction(() => (window as unknown as ProbeWindow).zaqpopProbe.mapAtRest());
}

/**
 * Fires one shot with a single press and release on the canvas, waits until it has landed and
 * checks the shots display. A press the game did not take fails here, in the test that made it.
 */
export async function fire(page: Page, shot: Shot, shotsLeftAfter: number): Promise<void> {
  const before = await landedShots(page);
  await page.mouse.move(shot.x, shot.y);
  await page.mouse.down();
  await page.mouse.up();
  await waitForLanding(page, before);
  await expect(page.locator('#hud .m3-moves b')).toHaveText(String(Math.max(0, shotsLeftAfter)));
}

/** Plays the shots in order, each once it is its turn; the level record gives the counts. */
export async function playShots(page: Page, level: LevelRecord, shots: Shot[]): Promise<void> {
  for (let i = 0; i < shots.length; i++) {
    await fire(page, shots[i], (replay(level, shots.slice(0, i + 1)) as Board).moves);
  }
}

/**
 * Starts level n (of the look the page shows) with all but the last `left` planned shots already
 * played on its board, then plays those last ones with real presses: a level brought to its end
 * in a few seconds. Whole levels are still played by a few tests.
 */
export async function finishLevel(page: Page, level: LevelRecord, shots: Shot[], left = 2): Promise<void> {
  const ahead = shots.slice(0, Math.max(0, shots.length - left));
  const played = ahead.map((s) => ({ aim: s.aim, ...(s.special ? { special: s.special } : {}) }));
  await page.evaluate(([n, list]) => (window as unknown as ProbeWindow).zaqpopProbe.startPlayed(n, list), [level.n, played] as const);
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
  await expect(page.locator('#hud .m3-moves b')).toHaveText(String((replay(level, ahead) as Board).moves));
  for (let i = ahead.length; i < shots.length; i++) {
    await fire(page, shots[i], (replay(level, shots.slice(0, i + 1)) as Board).moves);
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

/**
 * The canvas pixel once every picture asked for has loaded and been drawn (pictures still
 * loading are drawn as plain discs).
 */
export async function steadyPixel(page: Page, x: number, y: number): Promise<[number, number, number]> {
  await page.waitForFunction(() => (window as unknown as ProbeWindow).zaqpopProbe.picturesSettled());
  await nextFrames(page, 3);
  return pixel(page, x, y);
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
