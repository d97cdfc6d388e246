import { test as base } from '@playwright/test';
import type { IncomingMessage, ServerResponse } from 'node:http';
// @ts-expect-error plain ES module without types
import { serveSite } from '../../tools/serve.mjs';

export type Extra = (req: IncomingMessage, res: ServerResponse) => Promise<boolean> | boolean;

/** `site` is the address of build/web/ served for this test; `extra` may add routes first. */
export const test = base.extend<{ extra: Extra | undefined; site: string }>({
  extra: [undefined, { option: true }],
  site: async ({ extra }, use) => {
    const server = await serveSite({ extra });
    await use(server.url);
    await server.close();
  },
});
export { expect } from '@playwright/test';
