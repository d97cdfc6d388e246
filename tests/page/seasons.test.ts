// The seasons calendar as the publisher extends it: a seasons.json dropped into the service's data
// folder reaches the page, which adopts it; a file the service refuses never reaches a player.
import type { Page } from '@playwright/test';
import { rename, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { BUILTIN_SEASONS } from '../../web/services/seasons-builtin';
import { expect, test, type Service } from './service';

const DAY = new Date(2026, 11, 15, 12);
const SNOWFEST = {
  id: 'snowfest',
  name: 'Snow Fest',
  kind: 'event',
  from: '12-10',
  to: '12-20',
  motif: 'snowflake',
  particles: 'snow',
  tagline: 'Snowmen on every level',
  palette: { base: '#336699', deep: '#112233', light: '#eef6ff', accent: '#99ccff', glow: '#ffffff' },
};

/** A calendar edition: the built-in seasons and the given events before them. */
const edition = (updated: string, events: object[]) => ({ ...BUILTIN_SEASONS, updated, seasons: [...events, ...BUILTIN_SEASONS.seasons] });

/** Replaces the data folder's seasons.json in one step, as a publisher's deploy would. */
async function publish(service: Service, file: object): Promise<string> {
  const text = JSON.stringify(file, null, 2);
  const target = join(service.data, 'seasons.json');
  await writeFile(`${target}.new`, text);
  await rename(`${target}.new`, target);
  return text;
}

async function served(service: Service): Promise<string> {
  const answer = await fetch(`${service.origin}seasons.json`, { cache: 'no-store' });
  return answer.ok ? answer.text() : `status ${answer.status}`;
}

async function open(page: Page, site: string): Promise<void> {
  await page.clock.setFixedTime(DAY);
  await page.goto(site);
  await expect(page.locator('#hud.m3-maphud')).toBeVisible();
}

const seasonShown = (page: Page) => page.locator('#hud .zq-season b');

test('a newer seasons file in the data folder is adopted by the page; one the service refuses never arrives', async ({ page, site, service }) => {
  // A fresh data folder holds the starter calendar, the page's own: nothing changes for the page.
  expect(JSON.parse(await served(service))).toEqual(BUILTIN_SEASONS);
  await open(page, site);
  await expect(seasonShown(page)).toHaveText('Winter');

  const first = await publish(service, edition('2026-12-01', [SNOWFEST]));
  await expect.poll(() => served(service), { timeout: 30_000 }).toBe(first);
  await page.reload();
  await expect.poll(() => page.evaluate(() => localStorage.getItem('zaqora.seasons'))).toBe(first);
  await expect(page.locator('body')).toHaveAttribute('data-season', 'snowfest');
  // The menu bar drawn before the file arrived names the new season from the next start on.
  await page.reload();
  await expect(seasonShown(page)).toHaveText('Snow Fest');
  await expect(page.locator('#hud .zq-season small')).toHaveText('Snowmen on every level · 6 days left');

  // A later edition with a day that does not exist: the service keeps serving the last good file.
  const logged = service.log().length;
  await publish(service, edition('2026-12-05', [{ ...SNOWFEST, name: 'Broken Fest', from: undefined, to: undefined, dates: [['2026-12-10', '2026-12-32']] }]));
  // The service looks at the file when it is asked for it; its log names the file it judged.
  await expect
    .poll(async () => [await served(service), service.log().slice(logged).includes(join(service.data, 'seasons.json'))], { timeout: 30_000 })
    .toEqual([first, true]);
  await page.reload();
  await expect(seasonShown(page)).toHaveText('Snow Fest');
});
