// The Board panel with a busy day on it (runs won and lost, with boosters, under long names),
// on a small phone, a tall phone and a desktop window: nothing clipped, one size on both tabs,
// scores in line, the chosen day unlike the keyboard's place. And the one text drawn on every
// look's scene, the "next" label, reads at 4.5:1 or better.
import type { Page } from '@playwright/test';
import { aimDirection, dailyLevel } from '../../web/rules';
import { LOOK_IDS, openGame, planShots, saveKeyOf, screenOf, steadyPixel, type Shot } from './game';
import { expect, test } from './service';

const dayKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

const runShots = (shots: Shot[]) =>
  shots.map((s) => {
    const d = aimDirection(s.aim);
    return { dx: d.x, dy: d.y, swaps: 0, boost: s.special ?? '' };
  });

const NAMES = ['Maximilian_Jones', 'Ada', 'Wide WWWWWWWWWWW', 'Kim', 'Bo-Ra', 'Noor_2026', 'Sam', 'Lu Xi'];

/** Every button in the panel whose text is wider or taller than its box, or that leaves the window (or its list). */
function clipped(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    for (const el of document.querySelectorAll<HTMLElement>('#zq button, #zq input')) {
      const r = el.getBoundingClientRect();
      const name = `${el.tagName} "${el.textContent?.trim() || el.id}"`;
      // A text field scrolls what is typed into it; a button's label must fit its box.
      const over = el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
      if (el.tagName === 'BUTTON' && over) out.push(`${name} text ${el.scrollWidth}×${el.scrollHeight} in ${el.clientWidth}×${el.clientHeight}`);
      // The board's list scrolls up and down, so a row's button there only has to fit across it.
      const list = el.closest('.zq-bbody');
      const across = list ? list.getBoundingClientRect() : null;
      if (across && (r.left < across.left || r.right > across.right)) out.push(`${name} outside its list`);
      else if (r.left < 0 || r.right > innerWidth || (!across && (r.top < 0 || r.bottom > innerHeight))) out.push(`${name} outside the window`);
    }
    const panel = document.querySelector<HTMLElement>('#zq .zq-panel');
    if (panel && panel.scrollWidth > panel.clientWidth + 1) out.push('the panel scrolls sideways');
    return out;
  });
}

test('the Board panel fits every window on both tabs, with its scores in line', async ({ browser, service }) => {
  test.setTimeout(240_000);
  const today = dayKey(new Date());
  const level = dailyLevel(today, 'teen');
  const win = runShots(planShots(level, 1100, 800, 'win'));
  const lose = runShots(planShots(level, 1100, 800, 'lose'));
  const bomb = runShots(planShots(level, 1100, 800, 'win', 'bomb'));
  // Sixteen other players' runs, sent as their pages would send them.
  for (let i = 0; i < 16; i++) {
    const shots = i % 3 === 0 ? lose : i % 3 === 1 ? bomb : win;
    const body = {
      g: 'zaqpop', p: `zk_${String(i).padStart(20, '0')}`, d: String(i).padStart(12, '0'), day: today, look: 'bubble',
      name: NAMES[i % NAMES.length], shots,
    };
    const response = await fetch(`${service.origin}api/daily`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    expect(response.status, await response.text()).toBe(200);
  }

  for (const [width, height] of [[360, 520], [390, 844], [1280, 800]]) {
    const context = await browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    await openGame(page, service.site);
    await page.click('#hud [data-a=daily]');
    await page.click('#ui [data-zq=board]');
    const panel = page.locator('#zq .zq-panel');
    await expect(panel.locator('.zq-brow')).toHaveCount(16);
    const where = `${width}×${height}`;
    expect(await clipped(page), where).toEqual([]);
    // Won and lost rows alike: every score ends at one edge, every star row starts at one edge.
    const edges = await panel.evaluate((p) => ({
      scores: [...p.querySelectorAll('.zq-bscore')].map((e) => Math.round(e.getBoundingClientRect().right)),
      stars: [...p.querySelectorAll('.zq-bstars')].map((e) => Math.round(e.getBoundingClientRect().left)),
    }));
    expect(new Set(edges.scores).size, where).toBe(1);
    expect(new Set(edges.stars).size, where).toBe(1);
    await expect(panel.locator('.zq-brow', { hasText: '(lost)' })).toHaveCount(6);
    // Measured once the panel's opening animation has ended: while it scales in, its box is not its size.
    await panel.evaluate((p) => Promise.all(p.getAnimations().map((a) => a.finished)));
    const todaySize = await panel.boundingBox();
    await page.screenshot({ path: `build/board-panel-${width}.png` });

    // The chosen tab and the keyboard's place differ in shape, not only in colour.
    const todayTab = panel.locator('[data-zq=board-tab][data-arg=today]');
    const yesterdayTab = panel.locator('[data-zq=board-tab][data-arg=yesterday]');
    await todayTab.focus();
    await page.keyboard.press('Tab');
    await expect(yesterdayTab).toBeFocused();
    const look = (tab: typeof todayTab) =>
      tab.evaluate((e) => {
        const s = getComputedStyle(e);
        return { outline: s.outlineStyle, shadow: s.boxShadow.includes('inset'), fill: s.backgroundColor };
      });
    const chosen = await look(todayTab);
    const focused = await look(yesterdayTab);
    expect(chosen.shadow && !focused.shadow, where).toBe(true);
    expect(focused.outline, where).toBe('dashed');
    expect(chosen.outline, where).not.toBe('dashed');
    expect(chosen.fill, where).not.toBe(focused.fill);

    await page.keyboard.press('Enter');
    await expect(panel.locator('.zq-bbody')).toHaveText("Nobody played yesterday's level");
    expect(await panel.boundingBox(), `${where}: the panel keeps its place and size`).toEqual(todaySize);
    expect(await clipped(page), where).toEqual([]);
    // A refused name with its reason and the count still fit.
    await panel.locator('#zq-name').fill('Seventeen letters');
    await panel.locator('[data-zq=board-name]').click();
    await expect(panel.locator('.zq-name-note')).toHaveText('A name has 3 to 16 characters.');
    expect(await clipped(page), where).toEqual([]);
    await context.close();
  }
});

/** WCAG contrast of two relative luminances. */
const contrast = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
const luminance = ([r, g, b]: number[]) => {
  const lin = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};

test('the "next" label reads at 4.5:1 on every look\'s scene', async ({ page, service }) => {
  test.setTimeout(180_000);
  const W = 1100;
  const H = 800;
  const { R, Sx, Sy } = screenOf(W, H);
  const size = Math.max(11, 0.7 * R);
  const x = Sx + 3.2 * R;
  const y = Sy + 1.9 * R;
  await openGame(page, service.site);
  for (const id of LOOK_IDS) {
    await page.evaluate(
      ([look, key]) => {
        localStorage.setItem('zaqpop.variant', look);
        localStorage.setItem('zaqpop.controls', JSON.stringify([look]));
        localStorage.setItem(key, JSON.stringify({ settings: { sound: false, music: false } }));
      },
      [id, saveKeyOf(id)],
    );
    await page.reload();
    await page.click('#hud [data-a=play]');
    await page.click('#ui [data-a=go]');
    await expect(page.locator('#hud.m3-playhud')).toBeVisible();
    await steadyPixel(page, x, y);
    // The label's box: its letters are the brightest pixels, what lies behind them the most common.
    const lums = await page.evaluate(
      ([left, top, w, h]) => {
        const canvas = document.getElementById('game') as HTMLCanvasElement;
        const ratio = canvas.width / canvas.clientWidth;
        const d = canvas.getContext('2d')!.getImageData(Math.round(left * ratio), Math.round(top * ratio), Math.round(w * ratio), Math.round(h * ratio)).data;
        const px: number[][] = [];
        for (let i = 0; i < d.length; i += 4) px.push([d[i], d[i + 1], d[i + 2]]);
        return px;
      },
      [x - 1.1 * size, y - 0.45 * size, 2.2 * size, 0.9 * size],
    );
    const l = lums.map(luminance).sort((a, b) => a - b);
    const text = l[l.length - 1];
    const behind = l[Math.floor(l.length / 2)];
    expect(contrast(text, behind), `${id}: text ${text.toFixed(3)} on ${behind.toFixed(3)}`).toBeGreaterThanOrEqual(4.5);
  }
});
