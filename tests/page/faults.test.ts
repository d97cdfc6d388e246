// Faults a player could meet in ordinary play, each checked where the player meets it: a drawing
// fault must not freeze the game, old levels open from the map, a fired booster's button goes
// dark, and a level left between its win and its card books the win without showing the card.
import { expect, test } from './fixtures';
import { finishLevel, fire, mapLevel, openGame, planShots, replay, startFromCard, storedSave } from './game';
import { centredOffset, clampOffset, nodeX, nodeY } from '../../web/host/map-geometry';
import { BOTTOM_RESERVE, TOP_RESERVE } from '../../web/host/host';
import { SHOOTER } from '../../web/rules';
import { computeLayout } from '../../web/view/layout';

const W = 1100;
const H = 800;

test('one throw while drawing costs a frame, not the game', async ({ page, site }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    const calls = { n: 0 };
    (window as unknown as { __frames: typeof calls }).__frames = calls;
    const real = CanvasRenderingContext2D.prototype.setTransform;
    CanvasRenderingContext2D.prototype.setTransform = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
      if (this.canvas.id === 'game' && ++calls.n === 3) throw new Error('a drawing fault');
      return (real as (...a: unknown[]) => void).apply(this, args);
    } as typeof real;
  });
  await openGame(page, site);
  const frames = () => page.evaluate(() => (window as unknown as { __frames: { n: number } }).__frames.n);
  await expect.poll(frames, { timeout: 10_000 }).toBeGreaterThan(30);
  expect(errors).toEqual(['a drawing fault']);
  // The map still answers: a tap on the current level opens its card.
  await page.click('#hud [data-a=play]');
  await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 1');
});

test('a level far below the highest opens from the map once scrolled to', async ({ page, site }) => {
  await page.addInitScript(() => {
    if (!localStorage.getItem('zaqpop.save.v1')) localStorage.setItem('zaqpop.save.v1', JSON.stringify({ v: 1, top: 100, stars: '3'.repeat(99) }));
  });
  await openGame(page, site);
  const at100 = clampOffset(centredOffset(100, H), 100);
  const at47 = centredOffset(47, H);
  await page.mouse.move(W / 2, H / 2);
  await page.mouse.wheel(0, at100 - at47);
  await expect(async () => {
    await page.mouse.click(nodeX(47, W), nodeY(47, H, at47));
    await expect(page.locator('#ui .m3-card h2')).toHaveText('Level 47', { timeout: 1000 });
  }).toPass({ timeout: 15_000 });
});

test('a booster button goes dark as its shot leaves', async ({ page, site }) => {
  await openGame(page, site);
  await startFromCard(page);
  const level = mapLevel('bubble', 1);
  const shots = planShots(level, W, H, 'win', 'bomb');
  const bomb = page.locator('#hud .m3-bst[data-b=bomb]');
  await bomb.click();
  await expect(bomb).toHaveClass('m3-bst on');
  await fire(page, shots[0], replay(level, shots.slice(0, 1))!.moves);
  await expect(bomb).toHaveClass('m3-bst');
  await expect(bomb.locator('b')).toHaveText('2');
});

test('leaving for the map between a win and its card books the win and shows no card', async ({ page, site }) => {
  test.setTimeout(180_000);
  // The win is decided once the last shot's bubbles have fallen; its cheer is drawn then.
  await page.addInitScript(() => {
    const said: string[] = [];
    (window as unknown as { __said: string[] }).__said = said;
    const real = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, w?: number) {
      if (/rush!|complete!/.test(text) && !said.includes(text)) said.push(text);
      return w === undefined ? real.call(this, text, x, y) : real.call(this, text, x, y, w);
    };
  });
  await openGame(page, site);
  const level = mapLevel('bubble', 1);
  await finishLevel(page, level, planShots(level, W, H, 'win'));
  await page.waitForFunction(() => (window as unknown as { __said: string[] }).__said.length > 0);
  // At once, as a quick player would: the card entrance would outlast the moment on a slow machine.
  await page.locator('#hud [data-a=pause]').dispatchEvent('click');
  await page.locator('#ui [data-a=map]').dispatchEvent('click');
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await expect.poll(async () => (await storedSave(page))?.top, { timeout: 10_000 }).toBe(2);
  await expect(page.locator('#hud [data-a=play]')).toHaveText('Play level 2');
  await expect(page.locator('#ui .results')).toHaveCount(0);
  await expect(page.locator('#ui')).toHaveClass('hidden');
});

test('on a notched screen the board moves clear of the insets the display moves by', async ({ page, site }) => {
  // The page's safe-area insets, as a notched phone reports them through env().
  const INSET = { top: 60, bottom: 40 };
  await page.addInitScript((inset) => {
    document.addEventListener('DOMContentLoaded', () => {
      const style = document.createElement('style');
      style.textContent = `:root { --safe-t: ${inset.top}px !important; --safe-b: ${inset.bottom}px !important; }`;
      document.head.appendChild(style);
    });
  }, INSET);
  await openGame(page, site);
  await startFromCard(page);
  const shooterY = (top: number, bottom: number) => {
    const l = computeLayout(W, H, 1, top, bottom);
    return { y: l.oy + SHOOTER.y * l.R, R: l.R };
  };
  const unaware = shooterY(TOP_RESERVE, BOTTOM_RESERVE);
  const aware = shooterY(TOP_RESERVE + INSET.top, BOTTOM_RESERVE + INSET.bottom);
  // A release counts as a shot only above the shooter: this one lies above where the shooter
  // would sit without the insets, but next to where it sits with them, so it fires nothing.
  const y = Math.round((unaware.y - unaware.R + aware.y - aware.R) / 2);
  expect(y).toBeLessThan(unaware.y - unaware.R);
  expect(y).toBeGreaterThan(aware.y - aware.R);
  const moves = page.locator('#hud .m3-moves b');
  const before = await moves.textContent();
  await page.mouse.move(W / 2 - 40, y);
  await page.mouse.down();
  await page.mouse.up();
  // A shot is counted the moment it leaves, within the release's own handler, which has run
  // once the release is delivered: no shot was counted, and none is in the air to land.
  const shotsLeft = () => page.evaluate(() => (window as unknown as { zaqpopProbe: { shotsLeft(): number | null } }).zaqpopProbe.shotsLeft());
  expect(await shotsLeft()).toBe(Number(before));
  await expect(moves).toHaveText(before!);
  // Well above both, a release fires.
  await page.mouse.move(W / 2 - 40, Math.round(aware.y - 4 * aware.R));
  await page.mouse.down();
  await page.mouse.up();
  expect(await shotsLeft()).toBe(Number(before) - 1);
  await expect(moves).toHaveText(String(Number(before) - 1));
  // The score row stays above the board.
  const row = await page.locator('#hud .m3-top').boundingBox();
  expect(row!.y + row!.height).toBeLessThanOrEqual(computeLayout(W, H, 1, TOP_RESERVE + INSET.top, BOTTOM_RESERVE + INSET.bottom).oy);
});

test('a failed desktop update takes its notice down and lets the game go on until the next day', async ({ page, site }) => {
  // A stand-in for the desktop shell's bridge whose install of 0.4.0 fails.
  await page.addInitScript(() => {
    const update = { available: true, currentVersion: '0.3.2', version: '0.4.0', rawJson: {}, rid: 42 };
    const installs: number[] = [];
    const seen = window as unknown as { __installs: number[]; __checked: boolean };
    seen.__installs = installs;
    seen.__checked = false;
    (window as unknown as { __ZAQPOP__: unknown }).__ZAQPOP__ = {
      invoke(command: string) {
        if (command === 'plugin:updater|check') {
          // Whatever the check goes on to do with the answer, it has done by the next task.
          setTimeout(() => (seen.__checked = true));
          return Promise.resolve(update);
        }
        if (command === 'plugin:updater|download_and_install') {
          installs.push(Date.now());
          return new Promise((_, reject) => setTimeout(() => reject('the installer did not start'), 300));
        }
        return Promise.reject('not granted');
      },
      channel: () => ({ toJSON: () => ({ __channel__: 1 }) }),
    };
  });
  await page.goto(site);
  await expect(page.locator('.zq-toast')).toHaveText('The update did not work. zaqpop will try again tomorrow.', { timeout: 15_000 });
  await expect(page.locator('#zq-notice')).toHaveCount(0);

  // The next start the same day offers nothing.
  await page.reload();
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('zaqora.update.skip.zaqpop')), { timeout: 10_000 }).toMatch(/^0\.4\.0 \d{4}-\d{2}-\d{2}$/);
  await page.waitForFunction(() => (window as unknown as { __checked: boolean }).__checked, undefined, { timeout: 15_000 });
  expect(await page.evaluate(() => (window as unknown as { __installs: number[] }).__installs.length)).toBe(0);
  await expect(page.locator('#zq-notice')).toHaveCount(0);
});
