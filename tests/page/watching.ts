// Helpers for the tests that watch runs of the daily board: playing today's daily level to its
// end with real presses, and reading what the page shows of a level in play or a run watched.
import type { Page } from '@playwright/test';
import { expect } from '@playwright/test';
import type { Probe, WatchProbe } from '../../web/host/probe';
import { dailyLevel, type Board } from '../../web/rules';
import { fire, planShots, replay } from './game';

type ProbeWindow = { zaqpopProbe: Probe };

export const localDay = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** What the board in play shows: every cell, the score, the stars, the shots left, won or not. */
export interface Ending {
  cells: string;
  score: number;
  stars: number;
  moves: number;
  won: boolean;
}

export async function ending(page: Page): Promise<Ending> {
  return page.evaluate(() => {
    const probe = (window as unknown as ProbeWindow).zaqpopProbe;
    const result = probe.result();
    const cells = probe.cells();
    if (!result || cells === null) throw new Error('no level in play');
    return { cells, ...result };
  });
}

export function watchState(page: Page): Promise<WatchProbe | null> {
  return page.evaluate(() => (window as unknown as ProbeWindow).zaqpopProbe.watching());
}

/** Every key of the page's local storage with its text. */
export function storage(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const all: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i) as string;
      all[key] = localStorage.getItem(key) as string;
    }
    return all;
  });
}

/**
 * Plays today's daily level of the Gems look from the map to its win with real presses, the first
 * shot carrying a bomb; answers the board the player was left with once the results card shows.
 */
export async function playDaily(page: Page): Promise<Ending> {
  const level = dailyLevel(localDay(new Date()), 'teen');
  await page.click('#hud [data-a=daily]');
  await page.locator('#ui [data-a=godaily]').click();
  const controls = page.locator('#ui .m3-card.controls');
  if (await controls.isVisible()) {
    await page.keyboard.press('q');
    await expect(page.locator('#ui')).toHaveClass('hidden');
  }
  const { width, height } = page.viewportSize()!;
  const shots = planShots(level, width, height, 'win', 'bomb');
  await page.locator('#hud .m3-bst[data-b=bomb]').click();
  for (let i = 0; i < shots.length; i++) {
    await fire(page, shots[i], (replay(level, shots.slice(0, i + 1)) as Board).moves);
  }
  await expect(page.locator('#ui .m3-card.results.win .big-score')).toBeVisible({ timeout: 20_000 });
  return ending(page);
}

/** Waits until the watched run has ended and its bar shows the end. */
export async function watchedToEnd(page: Page, timeout = 120_000): Promise<void> {
  await expect(page.locator('#m3-watch')).toHaveAttribute('data-state', 'end', { timeout });
}
