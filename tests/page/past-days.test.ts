// The Board panel's Past days against the real service: yesterday's board shows with its best run
// and how many played, with "Watch the best" and "Play"; practising yesterday's level to its end
// shows the practice card, sends nothing to the board and leaves the page's storage byte for byte
// as it was except the practice best, which the list then shows. With the service stopped the
// list still offers every day's practice. "Watch the best" plays the day's best run.
import type { Page } from '@playwright/test';
import { aimDirection, dailyLevel, type Board } from '../../web/rules';
import { seriousFindings } from './axe';
import { fire, openGame, planShots, replay, type Shot } from './game';
import { expect, test } from './service';

const dayKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const yesterdayKey = () => {
  const d = new Date();
  return dayKey(new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1, 12));
};

const runShots = (shots: Shot[]) =>
  shots.map((s) => {
    const d = aimDirection(s.aim);
    return { dx: d.x, dy: d.y, swaps: 0, boost: s.special ?? '' };
  });

const everything = (page: Page) =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));

/** Buttons of the list whose label does not fit them or that stick out of the panel's sides. */
function misfits(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const panel = document.querySelector<HTMLElement>('#zq .zq-panel')!;
    const side = panel.getBoundingClientRect();
    const out: string[] = [];
    if (panel.scrollWidth > panel.clientWidth + 1) out.push('the panel scrolls sideways');
    for (const b of panel.querySelectorAll<HTMLElement>('.zq-pdays button')) {
      const r = b.getBoundingClientRect();
      const name = `${b.textContent} ${b.dataset.day}`;
      if (b.scrollWidth > b.clientWidth + 1) out.push(`${name}: label ${b.scrollWidth} in ${b.clientWidth}`);
      if (r.left < side.left || r.right > side.right) out.push(`${name}: outside the panel`);
    }
    return out;
  });
}

async function openPastDays(page: Page) {
  await page.click('#hud [data-a=daily]');
  await page.click('#ui [data-zq=board]');
  const panel = page.locator('#zq .zq-panel');
  await panel.locator('[data-zq=board-tab][data-arg=past]').click();
  await expect(panel.locator('[data-zq=board-tab][data-arg=past]')).toHaveAttribute('aria-pressed', 'true');
  await panel.evaluate((p) => Promise.all(p.getAnimations().map((a) => a.finished)));
  return panel;
}

test("Past days shows yesterday's best, and its practice earns nothing and keeps only its best", async ({ browser, service }) => {
  test.setTimeout(180_000);
  const W = 1280;
  const H = 800;
  const yesterday = yesterdayKey();
  const level = dailyLevel(yesterday, 'teen');
  // Another player's run on yesterday's board, sent as their page sent it.
  const theirs = runShots(planShots(level, 1100, 800, 'win'));
  const posted = await fetch(`${service.origin}api/daily`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ g: 'zaqpop', p: `zk_${'7'.repeat(20)}`, d: '7'.repeat(12), day: yesterday, look: 'bubble', name: 'Ada', shots: theirs }),
  });
  expect(posted.status, await posted.clone().text()).toBe(200);
  const { score: best, stars } = (await posted.json()) as { score: number; stars: number };

  const context = await browser.newContext({ viewport: { width: W, height: H } });
  const page = await context.newPage();
  await openGame(page, service.site);
  let panel = await openPastDays(page);
  const rows = panel.locator('.zq-pday');
  await expect(rows).toHaveCount(30);
  const row = rows.first();
  await expect(row.locator('.zq-pline')).toHaveText(`Best ${best.toLocaleString('en-US')}${'★'.repeat(stars)} by Ada · 1 played`);
  await expect(row.locator('.zq-pdate')).toContainText('Yesterday');
  const watch = row.locator('[data-zq=watch]');
  await expect(watch).toHaveText('Watch the best');
  expect(await watch.evaluate((b) => ({ ...(b as HTMLElement).dataset }))).toEqual({ zq: 'watch', day: yesterday, look: 'bubble', rank: '1' });
  // Nobody else played the day before: no run to watch there.
  await expect(rows.nth(1).locator('.zq-pline')).toHaveText('Nobody played');
  await expect(rows.nth(1).locator('[data-zq=watch]')).toHaveCount(0);
  await expect(panel.locator('[data-zq=practice]')).toHaveCount(30);
  expect(await seriousFindings(page), 'Past days').toEqual([]);
  expect(await misfits(page), '1280×800').toEqual([]);
  // The last day is reached by scrolling the list inside the panel, which keeps its place.
  const box = await panel.boundingBox();
  await rows.last().locator('[data-zq=practice]').scrollIntoViewIfNeeded();
  await expect(rows.last().locator('[data-zq=practice]')).toBeInViewport();
  expect(await panel.boundingBox()).toEqual(box);
  await panel.locator('.zq-bbody').evaluate((b) => b.scrollTo(0, 0));
  await page.screenshot({ path: 'build/past-days-1280.png' });
  await page.setViewportSize({ width: 390, height: 844 });
  await expect(row.locator('[data-zq=practice]')).toBeInViewport();
  expect(await misfits(page), '390×844').toEqual([]);
  await page.screenshot({ path: 'build/past-days-390.png' });
  await page.setViewportSize({ width: W, height: H });

  // Practice: everything stored now stays as it is, and nothing goes to the board.
  const before = await everything(page);
  const toBoard: string[] = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname.startsWith('/api/daily')) toBoard.push(`${r.method()} ${r.url()}`);
  });
  await row.locator('[data-zq=practice]').click();
  await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  const start = page.locator('#ui .m3-card.practice');
  await expect(start.locator('h2')).toHaveText('Practice');
  await expect(start.locator('.m3-practice')).toHaveText('Practice: no rewards, no streak, no board entry');
  expect(await seriousFindings(page), 'practice card').toEqual([]);
  await start.locator('[data-a=gopractice]').click();
  await expect(page.locator('#hud.m3-playhud')).toBeVisible();
  // No controls card for this new player: practice takes no first-play mark.
  await expect(page.locator('#ui')).toHaveClass('hidden');

  const mine = planShots(level, W, H, 'win');
  const ahead = mine.slice(0, -2);
  await page.evaluate(
    (list) => (window as unknown as { zaqpopProbe: { playAhead(s: unknown[]): void } }).zaqpopProbe.playAhead(list),
    ahead.map((s) => ({ aim: s.aim, ...(s.special ? { special: s.special } : {}) })),
  );
  await expect(page.locator('#hud .m3-moves b')).toHaveText(String((replay(level, ahead) as Board).moves));
  for (let i = ahead.length; i < mine.length; i++) await fire(page, mine[i], (replay(level, mine.slice(0, i + 1)) as Board).moves);

  const card = page.locator('#ui .m3-card.results.win.practice');
  await expect(card.locator('h2')).toHaveText('Practice done!', { timeout: 20_000 });
  const planned = replay(level, mine) as Board;
  planned.bonus();
  await expect(card.locator('.big-score')).toHaveText(planned.score.toLocaleString());
  await expect(card.locator('.m3-practice')).toHaveText('Practice: no rewards, no streak, no board entry');
  await expect(card.locator('.m3-pbest')).toHaveText('New practice best!');
  expect(await seriousFindings(page), 'practice results card').toEqual([]);
  await card.evaluate((c) => Promise.all(c.getAnimations({ subtree: true }).map((a) => a.finished)));
  await page.screenshot({ path: 'build/practice-card-1280.png' });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: 'build/practice-card-390.png' });
  await page.setViewportSize({ width: W, height: H });

  const after = await everything(page);
  expect(JSON.parse(after['zaqora.practice.zaqpop']!)).toEqual({ v: 1, best: { [`${yesterday}/bubble`]: planned.score } });
  delete after['zaqora.practice.zaqpop'];
  expect(after).toEqual(before);
  expect(toBoard).toEqual([]);

  // Back on the map the list shows the practice best beside the day's best.
  await card.locator('[data-a=close]').click();
  panel = await openPastDays(page);
  await expect(panel.locator('.zq-pday').first().locator('.zq-pmine')).toHaveText(`Your practice best: ${planned.score.toLocaleString('en-US')}`);
  await expect(service.cli(['daily', 'top', '--day', yesterday, '--look', 'bubble'])).resolves.toContain('1 played');

  // "Watch the best" plays Ada's run of that day to the score the list shows, storing nothing.
  const listed = await everything(page);
  await panel.locator('.zq-pday').first().locator('[data-zq=watch]').click();
  const bar = page.locator('#m3-watch');
  await expect(bar.locator('.m3-wtitle')).toContainText(`Watching Ada — ${best.toLocaleString('en-US')}`);
  await bar.locator('[data-w=skip]').click();
  await expect(bar).toHaveAttribute('data-state', 'end', { timeout: 30_000 });
  await expect(bar.locator('.m3-wend b')).toHaveText(best.toLocaleString('en-US'));
  await bar.locator('[data-w=close]').click();
  await expect(page.locator('#hud [data-a=daily]')).toBeVisible();
  expect(await everything(page)).toEqual(listed);
  await context.close();
});

test('with the service stopped, Past days still lists every day with Play, and Play starts its level', async ({ page, service }) => {
  await openGame(page, service.site);
  await service.down();
  try {
    const panel = await openPastDays(page);
    await expect(panel.locator('.zq-pnote')).toHaveText('The scores cannot be loaded right now. You can still play any day for practice.');
    await expect(panel.locator('.zq-pday [data-zq=practice]')).toHaveCount(30);
    await expect(panel.locator('[data-zq=watch]')).toHaveCount(0);
    // The list is drawn again as the page asks again; the keyboard stays on the same day's Play.
    const play = panel.locator('.zq-pday').nth(24).locator('[data-zq=practice]');
    const day = await play.getAttribute('data-day');
    await play.focus();
    await play.evaluate((b) => b.classList.add('before'));
    await page.waitForFunction(() => !document.querySelector('#zq .before'), null, { timeout: 30_000 });
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.day)).toBe(day);
    await page.keyboard.press('Enter');
    await expect(page.locator('#ui .m3-card.practice')).toBeVisible();
    await page.keyboard.press('Enter');
    const level = dailyLevel(day!, 'teen');
    await expect(page.locator('#hud .m3-moves b')).toHaveText(String(level.moves));
  } finally {
    await service.up();
  }
});
