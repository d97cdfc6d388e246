// The daily board across an outage, as a new player meets it on a phone-sized window: the first
// daily shows the controls card, the run finished while the service is stopped is kept (and the
// card says so) and reaches the board by itself once the service is started again, the buttons
// keep their pictures meanwhile, and a name chosen offline is sent the same way.
import type { Page } from '@playwright/test';
import { dailyLevel } from '../../web/rules';
import { BUTTON_FACES } from '../../web/host/art';
import { openGame, planShots, playShots } from './game';
import { expect, test } from './service';

const dayKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** Whether each button-face picture can be drawn now, as a button drawn afresh would ask for it. */
function facesLoad(page: Page): Promise<boolean[]> {
  return page.evaluate(
    (paths) =>
      Promise.all(
        paths.map(
          (path) =>
            new Promise<boolean>((done) => {
              const img = new Image();
              img.onload = () => done(img.naturalWidth > 0);
              img.onerror = () => done(false);
              img.src = new URL(path, document.baseURI).href;
            }),
        ),
      ),
    BUTTON_FACES.map(([, path]) => path),
  );
}

test("a new player's daily run, finished while the service is stopped, reaches the board by itself", async ({ browser, service }) => {
  test.setTimeout(300_000);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const today = dayKey(new Date());
  const level = dailyLevel(today, 'teen');
  const top = () => service.cli(['daily', 'top', '--day', today, '--look', 'bubble']);

  // Pictures keep their names across releases: a page may keep them a while, and through an outage.
  const picture = await fetch(`${service.site}art/btn-green.webp`);
  expect(picture.headers.get('cache-control')).toMatch(/max-age=\d+, stale-if-error=\d+/);
  expect(picture.headers.get('etag')).toBeTruthy();

  await openGame(page, service.site);
  await page.click('#hud [data-a=daily]');
  const start = page.locator('#ui .m3-card');
  // A star goal says how a star is freed; other goals need no word.
  const hint = start.locator('.m3-hint');
  if (level.goals.some((g) => g.kind === 'star')) await expect(hint).toHaveText('Stars are freed when their bubble pops or falls.');
  else await expect(hint).toHaveCount(0);
  await page.screenshot({ path: 'build/board-first-daily-390.png' });

  // The daily is this player's first level: the controls card shows over it and says what pops.
  await start.locator('[data-a=godaily]').click();
  const controls = page.locator('#ui .m3-card.controls');
  await expect(controls.locator('.m3-pops')).toHaveText('Three or more of one colour pop, and whatever hangs from them falls.');
  const button = controls.locator('.m3-btn');
  expect(await button.evaluate((e) => e.scrollWidth <= e.clientWidth && e.scrollHeight <= e.clientHeight)).toBe(true);
  await page.screenshot({ path: 'build/board-first-daily-controls-390.png' });
  await page.keyboard.press('q');
  await expect(page.locator('#ui')).toHaveClass('hidden');

  await service.down();
  await playShots(page, level, planShots(level, 390, 844, 'win'));
  const card = page.locator('#ui .m3-card.results.win');
  await expect(card.locator('.m3-rank')).toHaveText('Kept: it goes on the board when the connection is back', { timeout: 30_000 });
  // With the service away, every button face still loads: the page kept what it had.
  expect(await facesLoad(page)).toEqual([true, true, true, true]);
  await page.screenshot({ path: 'build/board-offline-card-390.png' });
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('zaqora.daily.zaqpop') ?? '[]').length)).toBe(1);

  // Back again: nothing is pressed, the page tries again by itself.
  await service.up();
  await expect.poll(top, { timeout: 60_000 }).toContain('1 played');
  await expect.poll(() => page.evaluate(() => localStorage.getItem('zaqora.daily.zaqpop'))).toBe('[]');
  await expect(card.locator('.m3-rank')).toHaveText('You are 1st of 1 today');

  await card.locator('[data-zq=board]').click();
  const panel = page.locator('#zq .zq-panel');
  await expect(panel.locator('.zq-brow.zq-me .zq-brank')).toHaveText('1');
  await expect(panel.locator('.zq-gems')).toHaveCount(0);
  await page.screenshot({ path: 'build/board-panel-390.png' });

  // A refused name stays in the field beside the reason; a long one is counted, not cut.
  const field = panel.locator('#zq-name');
  await field.fill('Jo');
  await panel.locator('[data-zq=board-name]').click();
  await expect(panel.locator('#zq-name')).toHaveValue('Jo');
  await expect(panel.locator('.zq-name-note')).toHaveText('A name has 3 to 16 characters.');
  await panel.locator('#zq-name').fill('Seventeen letters');
  await expect(panel.locator('#zq-name')).toHaveValue('Seventeen letters');
  await expect(panel.locator('#zq-name-count')).toHaveText('17/16: too long');

  // Yesterday, asked for while the service is stopped, shows what it has once the service is back.
  await service.down();
  await panel.locator('[data-zq=board-tab][data-arg=yesterday]').click();
  await expect(panel.locator('.zq-bbody')).toHaveText('The board needs a connection');
  // A name chosen offline is kept and goes when the service answers.
  await panel.locator('#zq-name').fill('Ada');
  await panel.locator('[data-zq=board-name]').click();
  await expect(panel.locator('.zq-name-note')).toHaveText('Kept: your name goes on the board when the connection is back.');
  await service.up();
  await expect(panel.locator('.zq-bbody')).toHaveText("Nobody played yesterday's level", { timeout: 60_000 });
  await expect(panel.locator('.zq-name-note')).toHaveText('Saved.', { timeout: 60_000 });
  await panel.locator('[data-zq=board-tab][data-arg=today]').click();
  await expect(panel.locator('.zq-brow.zq-me .zq-bname')).toHaveText('Ada');
  await expect.poll(top).toMatch(/^\s+1\s+Ada\s+\d+\s+won/m);
  expect(errors).toEqual([]);
  await context.close();
});
