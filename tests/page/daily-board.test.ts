// The daily board against the real service: a daily level won with real presses is ranked with
// the score the service replayed from its shots, the Board panel lists it under the player's
// chosen name, and a run kept for want of a connection is sent when the page next starts.
import { dailyLevel, type Board } from '../../web/rules';
import { openGame, planShots, playShots, replay } from './game';
import { expect, test } from './service';

const dayKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

test('a won daily level is ranked by the service, listed on the board and renamed', async ({ page, service, browser }) => {
  test.setTimeout(240_000);
  const today = dayKey(new Date());
  const level = dailyLevel(today, 'teen');
  const sent: string[] = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/daily') && r.method() === 'POST') sent.push(r.postData() ?? '');
  });
  await openGame(page, service.site);
  await page.click('#hud [data-a=daily]');
  await page.locator('#ui [data-a=godaily]').click();
  // The daily is this new player's first level: the controls card comes first.
  await expect(page.locator('#ui .m3-card.controls')).toBeVisible();
  await page.keyboard.press('q');
  await expect(page.locator('#ui')).toHaveClass('hidden');
  const { width, height } = page.viewportSize()!;
  const shots = planShots(level, width, height, 'win');
  await playShots(page, level, shots);

  const card = page.locator('#ui .m3-card.results.win');
  await expect(card.locator('.m3-rank')).toHaveText('You are 1st of 1 today', { timeout: 30_000 });
  const shown = Number((await card.locator('.big-score').textContent())!.replace(/\D/g, ''));
  const planned = replay(level, shots) as Board;
  planned.bonus();
  expect(shown).toBe(planned.score);
  // What the service stored is its own replay of the shots, and it equals what the page showed.
  const top = await service.cli(['daily', 'top', '--day', today, '--look', 'bubble']);
  expect(top).toContain('1 played');
  expect(top).toMatch(new RegExp(`^\\s+1\\s+Player \\w{4}\\s+${shown}\\s+won`, 'm'));

  await card.locator('[data-zq=board]').click();
  const panel = page.locator('#zq .zq-panel');
  await expect(panel.locator('.zq-brow.zq-me .zq-bscore')).toHaveText(shown.toLocaleString('en-US'));
  await panel.locator('#zq-name').fill('  Ada ');
  await panel.locator('[data-zq=board-name]').click();
  await expect(panel.locator('.zq-brow.zq-me .zq-bname')).toHaveText('Ada');
  await expect(panel.locator('.zq-sub').last()).toHaveText('Saved.');

  // Another device kept the same run while it had no connection: it goes out at the next start.
  const other = await browser.newContext();
  const second = await other.newPage();
  const waiting = JSON.parse(sent[0]) as { day: string; look: string; shots: unknown[] };
  await second.addInitScript(
    (run) => localStorage.setItem('zaqora.daily.zaqpop', JSON.stringify([run])),
    { day: waiting.day, look: waiting.look, shots: waiting.shots },
  );
  await openGame(second, service.site);
  await expect
    .poll(() => service.cli(['daily', 'top', '--day', today, '--look', 'bubble']), { timeout: 30_000 })
    .toContain('2 played');
  await expect.poll(() => second.evaluate(() => localStorage.getItem('zaqora.daily.zaqpop'))).toBe('[]');
  await other.close();
});
