// Every screen a player meets, at the window sizes the game supports: nothing of the overlay runs
// outside the window, nothing scrolls that is not meant to, no label is cut short, the map's top
// and bottom bars keep their parts apart and clear of the level to play, and a won level's card
// with everything on it fits whole.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { finishLevel, mapLevel, planShots, startFromCard } from './game';
import { centredOffset, clampOffset, nodeX, nodeY } from '../../web/host/map-geometry';

const SIZES: [number, number][] = [
  [1100, 800],
  [360, 520],
  [390, 844],
  [768, 1024],
  [2560, 1440],
];

// A winter day, so the menu bar carries its season button.
const WINTER_DAY = new Date(2026, 11, 15, 12);
const TOP = 10;

/** A player part-way up the map with plenty of gems, a gift to take and rewards to claim. */
const seeded = {
  'zaqpop.debug': '1',
  'zaqpop.save.v1': JSON.stringify({
    v: 1,
    top: TOP,
    stars: '323332313',
    best: {},
    boost: { bomb: 2, rainbow: 1 },
    daily: { last: '', streak: 4, best: 0, bestDay: '' },
    settings: { sound: false, music: false },
    games: 12,
  }),
  'zaqora.zq.zaqpop': JSON.stringify({
    v: 1,
    gems: 123456,
    inv: [],
    eq: {},
    fx: 'auto',
    daily: { last: '', step: 0, total: 0 },
    seasons: { 'winter-2026': { pts: 30, free: [], prem: [] } },
  }),
};

async function openSeeded(page: Page, site: string, W: number, H: number): Promise<void> {
  await page.setViewportSize({ width: W, height: H });
  await page.clock.setFixedTime(WINTER_DAY);
  await page.addInitScript((records) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    for (const [key, value] of Object.entries(records)) localStorage.setItem(key, value);
  }, seeded);
  await page.goto(site);
  await expect(page.locator('#hud.m3-maphud .zq-season')).toBeVisible();
}

/** Waits until every entrance animation and transition has run to its end. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const finite = document
      .getAnimations()
      .filter((a) => Number.isFinite(Number(a.effect?.getComputedTiming().endTime ?? Infinity)));
    await Promise.all(finite.map((a) => a.finished.catch(() => undefined)));
  });
}

/**
 * What does not fit on the current screen: a scrolling page, a card taller than the window, an
 * overlay part outside the window (or, inside a panel that scrolls, outside the panel's sides),
 * and any part whose content overflows its own box sideways (a cut label, a sideways scroll).
 */
async function misfits(page: Page): Promise<string[]> {
  await settle(page);
  return page.evaluate(() => {
    const W = innerWidth;
    const H = innerHeight;
    const out: string[] = [];
    const name = (el: Element) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`;
    const page = document.scrollingElement as Element;
    if (page.scrollWidth > W || page.scrollHeight > H) out.push(`the page scrolls: ${page.scrollWidth}×${page.scrollHeight}`);
    const ui = document.getElementById('ui') as HTMLElement;
    if (!ui.classList.contains('hidden') && ui.scrollHeight > ui.clientHeight + 1) {
      out.push(`the card needs ${ui.scrollHeight} of ${ui.clientHeight}`);
    }
    for (const el of document.querySelectorAll<HTMLElement>('[class*="m3-"], [class*="zq-"]')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const scroller = el.parentElement?.closest('.zq-panel, .m3-vars');
      const frame = scroller ? scroller.getBoundingClientRect() : { left: 0, right: W };
      if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5) out.push(`${name(el)} spans ${r.left}…${r.right}`);
      if (!scroller && (r.top < -0.5 || r.bottom > H + 0.5)) out.push(`${name(el)} spans ${r.top}…${r.bottom} down`);
      const style = getComputedStyle(el);
      if (style.overflowX !== 'visible' && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1) {
        out.push(`${name(el)} cuts its content: ${el.scrollWidth} in ${el.clientWidth}`);
      }
    }
    return out;
  });
}

async function expectFits(page: Page, screen: string): Promise<void> {
  expect(await misfits(page), screen).toEqual([]);
}

interface Box {
  sel: string;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

async function boxesOf(page: Page, selectors: string[]): Promise<Box[]> {
  return page.evaluate(
    (sels) =>
      sels.flatMap((sel) =>
        [...document.querySelectorAll(sel)].map((el) => {
          const r = el.getBoundingClientRect();
          return { sel, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
        }),
      ),
    selectors,
  );
}

const meet = (a: Box, b: Box) =>
  a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

function expectApart(boxes: Box[], screen: string): void {
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      expect(meet(boxes[i], boxes[j]), `${screen}: ${boxes[i].sel} meets ${boxes[j].sel}`).toBe(false);
    }
  }
}

const MAP_PARTS = ['#hud .m3-title', '#hud .m3-pills > *', '#hud .zq-season', '#hud .zq-row > *', '#hud .m3-bottom > *'];
const PLAY_PARTS = ['#hud .m3-top > *', '#hud .m3-score', '#hud .m3-bst'];

for (const [W, H] of SIZES) {
  test(`at ${W}×${H} every screen fits the window whole`, async ({ page, site }) => {
    test.setTimeout(120_000);
    await openSeeded(page, site, W, H);

    await expectFits(page, 'map');
    const parts = await boxesOf(page, MAP_PARTS);
    expectApart(parts, 'map');
    // The level to play and the one beaten before it lie clear of the bars once the map is
    // centred; a node is at most 37 across the middle, and its stars hang 42 below it.
    const offset = clampOffset(centredOffset(TOP, H), TOP);
    for (const n of [TOP, TOP - 1]) {
      const x = nodeX(n, W);
      const y = nodeY(n, H, offset);
      const node = { sel: `level ${n}`, left: x - 37, top: y - 37, right: x + 37, bottom: y + 42 };
      for (const part of [...parts, ...(await boxesOf(page, ['#hud .zq-bar']))]) {
        expect(meet(node, part), `${part.sel} covers level ${n}`).toBe(false);
      }
    }

    await page.click('#hud [data-zq=daily]');
    await expectFits(page, 'daily gift panel');
    await page.click('#zq [data-zq=close]');
    await page.click('#hud [data-zq=season]');
    await expectFits(page, 'season panel');
    await page.click('#zq [data-zq=shop]');
    for (const tab of ['looks', 'season', 'fx', 'key']) {
      await page.click(`#zq [data-zq=tab][data-arg=${tab}]`);
      await expect(page.locator(`#zq .zq-tab.on[data-arg=${tab}]`)).toBeVisible();
      await expectFits(page, `shop, ${tab} tab`);
    }
    await page.click('#zq [data-zq=close]');

    await page.click('#hud [data-a=looks]');
    await expectFits(page, 'looks card');
    await page.click('#ui [data-a=close]');
    await page.click('#hud [data-a=settings]');
    await expectFits(page, 'settings card');
    await page.click('#ui [data-a=how]');
    await expectFits(page, 'how-to card');
    await page.click('#ui [data-a=close]');
    await page.click('#hud [data-a=daily]');
    await expectFits(page, 'daily start card');
    await page.click('#ui [data-a=close]');

    await page.click('#hud [data-a=play]');
    await expect(page.locator('#ui .m3-card h2 em')).toHaveText('Hard');
    await expectFits(page, 'start card');
    await page.click('#ui [data-a=go]');
    await expect(page.locator('#hud.m3-playhud')).toBeVisible();
    await expectFits(page, 'play display');
    expectApart(await boxesOf(page, PLAY_PARTS), 'play display');
    await page.click('#hud [data-a=pause]');
    await expectFits(page, 'pause card');
  });
}

test('a won level with a reward, a share button and more games fits whole at every size', async ({ page, site }) => {
  test.setTimeout(120_000);
  await openSeeded(page, site, 1100, 800);
  const level = mapLevel('bubble', TOP);
  await finishLevel(page, level, planShots(level, 1100, 800, 'win'));
  const card = page.locator('#ui .m3-card.results.win');
  // The card follows the win's cheer and its bonus count, well over a second after the landing.
  await expect(card).toBeVisible({ timeout: 10_000 });
  await expect(card.locator('.m3-sub')).toHaveText('Reward: +1 💣 +1 🌈');
  await expect(card.locator('.zq-more-g')).toHaveCount(4);
  await expect(card.locator('.zq-share')).toHaveCount(1);
  for (const [W, H] of SIZES) {
    await page.setViewportSize({ width: W, height: H });
    await expectFits(page, `win card at ${W}×${H}`);
  }
});
