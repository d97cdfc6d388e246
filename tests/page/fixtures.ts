import { test as base, type Page } from '@playwright/test';
import type { IncomingMessage, ServerResponse } from 'node:http';
// @ts-expect-error plain ES module without types
import { serveSite } from '../../tools/serve.mjs';
import { GAME_CONFIG } from '../../web/host/config';

export type Extra = (req: IncomingMessage, res: ServerResponse) => Promise<boolean> | boolean;

/**
 * `site` is the address of build/web/ served for this test; `extra` may add routes first.
 * `controlsSeen` (on unless a test turns it off) stores every look's first-play controls card as
 * already shown, so that tests starting level 1 find the level, not the card.
 */
export const test = base.extend<{ extra: Extra | undefined; site: string; controlsSeen: boolean }>({
  extra: [undefined, { option: true }],
  controlsSeen: [true, { option: true }],
  site: async ({ extra }, use) => {
    const server = await serveSite({ extra });
    await use(server.url);
    await server.close();
  },
  page: async ({ page, controlsSeen }, use) => {
    if (controlsSeen) await controlsAlreadySeen(page);
    await use(page);
  },
});

/** Stores every look's first-play controls card as shown, for a page or a context of a test's own. */
export async function controlsAlreadySeen(target: Pick<Page, 'addInitScript'>): Promise<void> {
  await target.addInitScript((looks) => {
    try {
      if (localStorage.getItem('zaqpop.controls') === null) localStorage.setItem('zaqpop.controls', looks);
    } catch {
      // a page without storage shows the card, as a player's would
    }
  }, JSON.stringify(GAME_CONFIG.variants.map((v) => v.id)));
}
export { expect } from '@playwright/test';
