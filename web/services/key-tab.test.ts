// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { memoryStore } from '../host/test-stores';
import type { RandomBytes } from './key';
import { CloudSync, copyKey, makeKey, TOASTS, useKey, type KeyTabDeps, type SyncAnswer } from './sync';
import { Wallet } from './wallet';

const random: RandomBytes = (n) => new Uint8Array(n);
const MADE = 'zk_0123456789abcdefghjk';

function setup(stored: Record<string, string>, reply: SyncAnswer | 'unknown' | null, clipboard: KeyTabDeps['clipboard'] = () => null) {
  const { store, data } = memoryStore(stored);
  const wallet = new Wallet('zaqpop', store);
  const events: string[] = [];
  const cloud = new CloudSync({
    game: 'zaqpop',
    wallet,
    store,
    random,
    post: async (r) => {
      events.push(`sync ${r.player}`);
      return reply;
    },
    known: () => true,
    restoreLooks: () => undefined,
    rerender: () => undefined,
  });
  const d: KeyTabDeps = {
    cloud,
    store,
    random,
    doc: document,
    clipboard,
    toast: (t) => events.push(`toast ${t}`),
    open: (p) => events.push(`open ${p}`),
    setShopTab: (t) => events.push(`tab ${t}`),
  };
  return { d, events, data };
}

const keyField = (value: string) => {
  document.body.innerHTML = `<b id="zq-keytext">ZAQ-01234-56789-ABCDE-FGHJK</b><input id="zq-keyin" value="${value}">`;
};

beforeEach(() => {
  document.body.innerHTML = '';
});

describe('use my key', () => {
  it.each([
    ['text that is not a key', 'hello', {}, [`toast ${TOASTS.notAKey}`]],
    ["this device's own key", 'zaq 01234 56789 abcde fghjk', { 'zaqora.keyon': '1', 'zaqora.player': MADE }, [`toast ${TOASTS.sameKey}`]],
  ])('%s: one toast and no request', async (_name, typed, stored, events) => {
    keyField(typed);
    const t = setup(stored, null);
    await useKey(t.d);
    expect(t.events).toEqual(events);
  });

  it.each([
    ['unknown', [`toast ${TOASTS.notFound}`]],
    [null, [`toast ${TOASTS.offline}`]],
    [{ gems: 5, inv: [], seasons: {}, daily: null }, [`toast ${TOASTS.welcome}`, 'tab key', 'open shop']],
  ] as const)('answer %j', async (reply, after) => {
    keyField('ZAQ-ABCDEF-234567-MNPQRS-89VWXY');
    const t = setup({}, reply as SyncAnswer | 'unknown' | null);
    await useKey(t.d);
    expect(t.events).toEqual([`toast ${TOASTS.checking}`, 'sync zp_abcdef234567mnpqrs89vwxy', ...after]);
  });

  it('does nothing while the key field is not showing', async () => {
    const t = setup({}, null);
    expect(await useKey(t.d)).toBeNull();
    expect(t.events).toEqual([]);
  });
});

describe('copy key', () => {
  it('writes the display form to the clipboard', async () => {
    keyField('');
    const written: string[] = [];
    const t = setup({ 'zaqora.keyon': '1', 'zaqora.player': MADE }, null, () => ({ writeText: async (s: string) => void written.push(s) }));
    await copyKey(t.d);
    expect(written).toEqual(['ZAQ-01234-56789-ABCDE-FGHJK']);
    expect(t.events).toEqual([`toast ${TOASTS.copied}`]);
  });

  it('selects the key text when the clipboard refuses or is missing', async () => {
    for (const clipboard of [() => ({ writeText: () => Promise.reject(new Error('denied')) }), () => null]) {
      keyField('');
      document.getSelection()?.removeAllRanges();
      const t = setup({ 'zaqora.keyon': '1', 'zaqora.player': MADE }, null, clipboard);
      await copyKey(t.d);
      expect(t.events).toEqual([`toast ${TOASTS.selected}`]);
      expect(document.getSelection()?.toString()).toBe('ZAQ-01234-56789-ABCDE-FGHJK');
    }
  });
});

it('"Get my zaqora key" turns the key on, shows the shop, syncs and shows it again', async () => {
  const t = setup({}, { gems: 0, inv: [], seasons: {}, daily: null, seq: 1, stale: false });
  expect(await makeKey(t.d)).toBe('ok');
  expect(t.data.get('zaqora.keyon')).toBe('1');
  expect(t.events[0]).toBe('open shop');
  expect(t.events[1]).toMatch(/^sync zk_0{20}$/);
  expect(t.events[2]).toBe('open shop');
});
