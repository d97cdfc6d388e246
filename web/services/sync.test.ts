import { describe, expect, it } from 'vitest';
import { memoryStore } from '../host/test-stores';
import { keyOn, type RandomBytes } from './key';
import {
  CloudSync,
  isDirty,
  postSync,
  readAnswer,
  signature,
  syncFigures,
  type SyncAnswer,
  type SyncRequest,
} from './sync';
import { defaultWallet, Wallet, type WalletRecord } from './wallet';

const random: RandomBytes = (n) => Uint8Array.from({ length: n }, (_, i) => i * 7);
const MADE = 'zk_0123456789abcdefghjk';
const JOINED = 'zp_abcdef234567mnpqrs89vwxy';
const CATALOGUE = new Set(['aurora-board', 'candy-sparkle', 'winter-board']);

function walletWith(fields: Partial<WalletRecord>, keyIsOn = true) {
  const { store, data } = memoryStore(keyIsOn ? { 'zaqora.keyon': '1', 'zaqora.player': MADE } : {});
  const wallet = new Wallet('zaqpop', store);
  wallet.record = { ...defaultWallet(), ...fields };
  return { wallet, store, data };
}

/** A sync over a fake service: `answer` decides each reply; every request is kept. */
function syncer(wallet: Wallet, store: ReturnType<typeof memoryStore>['store'], answer: (r: SyncRequest) => Promise<SyncAnswer | 'unknown' | null>) {
  const sent: { request: SyncRequest; keepalive: boolean }[] = [];
  let renders = 0;
  let restores = 0;
  const cloud = new CloudSync({
    game: 'zaqpop',
    wallet,
    store,
    random,
    post: (request, keepalive) => {
      sent.push({ request: JSON.parse(JSON.stringify(request)), keepalive });
      return answer(request);
    },
    known: (id) => CATALOGUE.has(id),
    restoreLooks: () => restores++,
    rerender: () => renders++,
  });
  return { cloud, sent, renders: () => renders, restores: () => restores };
}

const answer = (fields: Partial<SyncAnswer> = {}): SyncAnswer => ({ gems: 0, inv: [], seasons: {}, daily: null, seq: null, stale: false, ...fields });

describe('delta and seq', () => {
  it.each([
    ['first sync of a device sends every gem', { synced: false, gems: 120, pend: 120, seq: 0 }, false, { delta: 120, seq: 1 }],
    ['an ordinary sync sends only pend', { synced: true, gems: 500, pend: 30, seq: 4 }, false, { delta: 30, seq: 5 }],
    ['an ordinary sync may send a negative pend', { synced: true, gems: 100, pend: -300, seq: 2 }, false, { delta: -300, seq: 3 }],
    ['a join sends every gem with seq 1', { synced: true, gems: 500, pend: 30, seq: 9 }, true, { delta: 500, seq: 1 }],
  ])('%s', (_name, fields, join, expected) => {
    expect(syncFigures({ ...defaultWallet(), ...fields }, join)).toEqual(expected);
  });

  it('sends the request fields in their order, with the device id', async () => {
    const { wallet, store } = walletWith({ gems: 40, pend: 40, inv: ['aurora-board'] });
    const s = syncer(wallet, store, async () => answer({ gems: 40 }));
    await s.cloud.sync();
    expect(Object.keys(s.sent[0].request)).toEqual(['game', 'delta', 'seq', 'inv', 'seasons', 'daily', 'join', 'player', 'device']);
    expect(s.sent[0].request).toMatchObject({ game: 'zaqpop', delta: 40, seq: 1, join: false, player: MADE });
    expect(s.sent[0].request.device).toMatch(/^[0-9a-z]{12}$/);
  });
});

describe('the pend race', () => {
  it('20 gems gained while a sync with delta 30 is under way stay pending', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 130, pend: 30, seq: 3 });
    let reply!: (a: SyncAnswer) => void;
    const s = syncer(wallet, store, () => new Promise((ok) => (reply = ok)));
    const running = s.cloud.sync();
    expect(s.sent[0].request.delta).toBe(30);
    wallet.give({ gems: 20 });
    reply(answer({ gems: 1000 }));
    expect(await running).toBe('ok');
    expect(wallet.record).toMatchObject({ pend: 20, gems: 1020, seq: 4, synced: true });
  });

  it('a join settles only what was pending, so gems settled by earlier syncs are not lost', async () => {
    // 70 gems were settled under the old key, 30 are pending: all 100 go to the joined key.
    const { wallet, store } = walletWith({ synced: true, gems: 100, pend: 30, seq: 5 });
    const s = syncer(wallet, store, async (r) => answer({ gems: 250 + r.delta }));
    expect(await s.cloud.sync({ join: JOINED })).toBe('ok');
    expect(s.sent[0].request).toMatchObject({ delta: 100, seq: 1, join: true, player: JOINED });
    expect(wallet.record).toMatchObject({ gems: 350, pend: 0, seq: 1 });
  });

  it('gems never drop below 0', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 10, pend: 0, seq: 1 });
    let reply!: (a: SyncAnswer) => void;
    const s = syncer(wallet, store, () => new Promise((ok) => (reply = ok)));
    const running = s.cloud.sync();
    wallet.spend(10);
    reply(answer({ gems: 5 }));
    await running;
    expect(wallet.record).toMatchObject({ gems: 0, pend: -10 });
  });
});

describe('merge rules', () => {
  async function merged(local: Partial<WalletRecord>, got: unknown): Promise<WalletRecord> {
    const { wallet, store } = walletWith({ synced: true, ...local });
    const s = syncer(wallet, store, async () => readAnswer(got));
    expect(await s.cloud.sync()).toBe('ok');
    return wallet.record;
  }

  it('looks: only new ids that the catalogue has, in order', async () => {
    const r = await merged({ inv: ['aurora-board'] }, { gems: 0, inv: ['winter-board', 'no-such-look', 'aurora-board', 'candy-sparkle'] });
    expect(r.inv).toEqual(['aurora-board', 'winter-board', 'candy-sparkle']);
  });

  it('seasons: the larger pts, the union of claims, unseen keys created, nothing removed', async () => {
    const r = await merged(
      { seasons: { 'winter-2026': { pts: 40, free: [0, 1], prem: [] }, 'spring-2026': { pts: 5, free: [], prem: [] } } },
      { gems: 0, seasons: { 'winter-2026': { pts: 25, free: [1, 2], prem: [1] }, 'halloween-2025': { free: [0] } } },
    );
    expect(r.seasons).toEqual({
      'winter-2026': { pts: 40, free: [0, 1, 2], prem: [1] },
      'spring-2026': { pts: 5, free: [], prem: [] },
      'halloween-2025': { pts: 0, free: [0], prem: [] },
    });
  });

  it.each([
    ['an equal last changes nothing', { last: '2026-03-01', step: 5, total: 40 }, { last: '2026-03-01', step: 2, total: 9 }],
    ['a later last replaces all three', { last: '2026-03-02', step: 5, total: 40 }, { last: '2026-03-02', step: 5, total: 40 }],
    ['an earlier last changes nothing', { last: '2026-02-28', step: 5, total: 40 }, { last: '2026-03-01', step: 2, total: 9 }],
    ['a later last without step or total counts them as 0', { last: '2026-03-05' }, { last: '2026-03-05', step: 0, total: 0 }],
  ])('daily: %s', async (_name, got, expected) => {
    const r = await merged({ daily: { last: '2026-03-01', step: 2, total: 9 } }, { gems: 0, daily: got });
    expect(r.daily).toEqual(expected);
  });

  it('missing inv, seasons and daily leave the wallet as it was', async () => {
    const local = { inv: ['aurora-board'], seasons: { 'winter-2026': { pts: 3, free: [0], prem: [] } }, daily: { last: '2026-03-01', step: 1, total: 1 } };
    const r = await merged(local, { gems: 7 });
    expect(r).toMatchObject({ ...local, gems: 7 });
  });
});

describe('untrusted answers', () => {
  it.each([
    ['not an object', [1, 2]],
    ['null', null],
    ['gems as text', { gems: '100' }],
    ['gems missing', { inv: ['aurora-board'] }],
    ['gems not finite', { gems: Infinity }],
  ])('%s is no answer at all', (_name, body) => {
    expect(readAnswer(body)).toBeNull();
  });

  it('wrong types, negative or huge numbers and odd keys never corrupt the wallet', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 5, pend: 0, seasons: { 'winter-2026': { pts: 10, free: [1], prem: [] } } });
    const hostile = JSON.parse(
      '{"gems": 1e300, "inv": "aurora-board", "daily": {"last": "tomorrow!", "step": 3},' +
        '"seasons": {"__proto__": {"pts": 5}, "winter-2026": {"pts": -50, "free": [2, "3", -1, 99, 1.5, 2], "prem": {"0": 1}},' +
        '"spring-2026": {"pts": 1e400}, "bad key!": {"pts": 1}, "summer-2026": "full"}}',
    );
    const s = syncer(wallet, store, async () => readAnswer(hostile));
    expect(await s.cloud.sync()).toBe('ok');
    const r = wallet.record;
    expect(r.gems).toBe(Number.MAX_SAFE_INTEGER);
    expect(r.inv).toEqual([]);
    expect(r.daily).toEqual(defaultWallet().daily);
    expect(Object.keys(r.seasons).sort()).toEqual(['spring-2026', 'winter-2026']);
    expect(r.seasons['winter-2026']).toEqual({ pts: 10, free: [1, 2], prem: [] });
    expect(r.seasons['spring-2026'].pts).toBe(0);
    expect(Object.getPrototypeOf(r.seasons)).toBe(Object.prototype);
    expect(JSON.parse(JSON.stringify(r))).toEqual(r);
  });

  it('a negative balance from the service leaves 0 gems', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 5, pend: 0 });
    const s = syncer(wallet, store, async () => readAnswer({ gems: -40 }));
    await s.cloud.sync();
    expect(wallet.record.gems).toBe(0);
  });
});

describe('outcomes', () => {
  it('404 is unknown and no answer is offline; nothing local changes', async () => {
    for (const [reply, outcome] of [['unknown', 'unknown'], [null, 'offline']] as const) {
      const { wallet, store, data } = walletWith({ gems: 50, pend: 50 });
      const before = JSON.stringify(wallet.record);
      const s = syncer(wallet, store, async () => reply);
      expect(await s.cloud.sync({ join: JOINED })).toBe(outcome);
      expect(JSON.stringify(wallet.record)).toBe(before);
      expect(data.get('zaqora.player')).toBe(MADE);
      expect(s.renders()).toBe(0);
    }
  });

  it('with the key off only a join sends anything; a join turns the key on', async () => {
    const { wallet, store, data } = walletWith({ gems: 50, pend: 50 }, false);
    const s = syncer(wallet, store, async () => answer({ gems: 90 }));
    expect(await s.cloud.sync()).toBe('offline');
    expect(s.sent).toHaveLength(0);
    expect(await s.cloud.sync({ join: JOINED })).toBe('ok');
    expect(keyOn(store)).toBe(true);
    expect(data.get('zaqora.player')).toBe(JOINED);
    expect(s.restores()).toBe(1);
    expect(s.renders()).toBe(1);
  });

  it('a second sync while one runs ends at once as offline, and the mark ends whatever happens', async () => {
    const { wallet, store } = walletWith({});
    let reply!: (a: SyncAnswer | null) => void;
    const s = syncer(wallet, store, () => new Promise((ok) => (reply = ok)));
    const first = s.cloud.sync();
    expect(await s.cloud.sync()).toBe('offline');
    expect(s.sent).toHaveLength(1);
    reply(null);
    expect(await first).toBe('offline');
    const third = s.cloud.sync();
    reply(answer());
    expect(await third).toBe('ok');
    // A post that throws still ends the mark.
    const thrower = syncer(wallet, store, () => Promise.reject(new Error('boom')));
    expect(await thrower.cloud.sync()).toBe('offline');
    expect(thrower.cloud.isRunning()).toBe(false);
  });

  it('without a usable store there is no player id and no request', async () => {
    const wallet = new Wallet('zaqpop', memoryStore().store);
    const broken = { getItem: (k: string) => (k === 'zaqora.keyon' ? '1' : null), setItem: () => { throw new Error('full'); } };
    const s = syncer(wallet, broken, async () => answer());
    expect(await s.cloud.sync()).toBe('offline');
    expect(s.sent).toHaveLength(0);
  });
});

describe('signature and dirtiness', () => {
  it('is made of pend, the number of looks, the seasons and the last daily claim', () => {
    const r: WalletRecord = { ...defaultWallet(), pend: 12, inv: ['a', 'b'], seasons: { 'winter-2026': { pts: 3, free: [0], prem: [] } } };
    r.daily.last = '2026-03-01';
    expect(signature(r)).toBe('12|2|{"winter-2026":{"pts":3,"free":[0],"prem":[]}}|2026-03-01');
  });

  it('is dirty before the first sync, clean after it, and dirty again after a change', async () => {
    const { wallet, store } = walletWith({ gems: 10, pend: 10 });
    const s = syncer(wallet, store, async (r) => answer({ gems: r.delta }));
    expect(s.cloud.dirty()).toBe(true);
    await s.cloud.sync();
    expect(s.cloud.dirty()).toBe(false);
    wallet.equip('board', 'aurora-board');
    expect(s.cloud.dirty()).toBe(false);
    wallet.give({ gems: 5 });
    expect(s.cloud.dirty()).toBe(true);
    expect(isDirty({ ...wallet.record, synced: false }, signature(wallet.record))).toBe(true);
  });
});

describe('where the device stands', () => {
  it('a stale answer settles nothing; the same request goes once more above the seq the service holds', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 110, pend: 10, seq: 1 });
    const s = syncer(wallet, store, async (r) =>
      r.seq <= 5 ? answer({ gems: 100, seq: 5, stale: true }) : answer({ gems: 110, seq: r.seq }),
    );
    expect(await s.cloud.sync()).toBe('ok');
    expect(s.sent.map((x) => [x.request.seq, x.request.delta])).toEqual([[2, 10], [6, 10]]);
    expect(wallet.record).toMatchObject({ gems: 110, pend: 0, seq: 6 });
    wallet.give({ gems: 5 });
    await s.cloud.sync();
    expect(s.sent[2].request).toMatchObject({ seq: 7, delta: 5 });
  });

  it('a join below the seq the service holds is sent again above it with every gem', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 40, pend: 0, seq: 3 });
    const s = syncer(wallet, store, async (r) =>
      r.seq <= 5 ? answer({ gems: 100, seq: 5, stale: true }) : answer({ gems: 140, seq: r.seq }),
    );
    expect(await s.cloud.sync({ join: JOINED })).toBe('ok');
    expect(s.sent.map((x) => [x.request.seq, x.request.delta, x.request.join])).toEqual([[1, 40, true], [6, 40, true]]);
    expect(wallet.record).toMatchObject({ gems: 140, pend: 0, seq: 6 });
  });

  it('stale twice: every pending gem stays and the next sync starts above the service\'s seq', async () => {
    const { wallet, store } = walletWith({ synced: true, gems: 110, pend: 10, seq: 1 });
    let held = 5;
    const s = syncer(wallet, store, async () => answer({ gems: 100, seq: ++held, stale: true }));
    expect(await s.cloud.sync()).toBe('offline');
    expect(wallet.record).toMatchObject({ gems: 110, pend: 10, seq: 7 });
    await s.cloud.sync();
    expect(s.sent[2].request).toMatchObject({ seq: 8, delta: 10 });
  });

  it('an answer without the new fields is read as before', () => {
    expect(readAnswer({ gems: 3 })).toMatchObject({ seq: null, stale: false });
    expect(readAnswer({ gems: 3, seq: -1, stale: 'yes' })).toMatchObject({ seq: null, stale: false });
    expect(readAnswer({ gems: 3, seq: 4, stale: true })).toMatchObject({ seq: 4, stale: true });
  });
});

describe('postSync', () => {
  const request: SyncRequest = {
    game: 'zaqpop', delta: 1, seq: 1, inv: [], seasons: {}, daily: { last: '', step: 0, total: 0 }, join: false, player: MADE, device: 'abc',
  };

  it('posts JSON to the service base with the keep-alive flag and reads the answer', async () => {
    const calls: { url: string; init?: RequestInit }[] = [];
    const fetch = async (url: string, init?: RequestInit) => {
      calls.push({ url, init });
      return new Response(JSON.stringify({ gems: 9 }), { status: 200 });
    };
    expect(await postSync(fetch, 'https://svc.example', request, true)).toEqual({ gems: 9, inv: [], seasons: {}, daily: null, seq: null, stale: false });
    expect(calls[0].url).toBe('https://svc.example/api/sync');
    expect(calls[0].init).toMatchObject({ method: 'POST', keepalive: true, headers: { 'Content-Type': 'application/json' } });
    expect(JSON.parse(String(calls[0].init?.body))).toEqual(request);
  });

  it.each([
    ['404', () => new Response('', { status: 404 }), 'unknown'],
    ['500', () => new Response('{"gems":1}', { status: 500 }), null],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 }), null],
    ['a failed request', () => { throw new TypeError('Failed to fetch'); }, null],
  ])('%s', async (_name, reply, expected) => {
    expect(await postSync(async () => reply(), '', request, false)).toBe(expected);
  });
});
