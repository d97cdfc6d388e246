import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { memoryStore } from '../host/test-stores';
import { checkForUpdate, isNewerVersion, type CapacitorRuntime, type UpdateBridge, type UpdateDeps } from './updates';

describe('isNewerVersion', () => {
  // The shell's updater reads a release version as exactly three whole numbers; what it would
  // refuse is never newer here either.
  it.each([
    ['0.3.2', '0.3.2', false],
    ['0.3.3', '0.3.2', true],
    ['0.3.10', '0.3.2', true],
    ['0.3.2', '0.3.10', false],
    ['1.0.0', '0.99.99', true],
    ['0.4', '0.3.9', false],
    ['2', '1.99.99', false],
    ['1.0', '1.0.0', false],
    ['1.0.0.9', '1.0.0', false],
    ['1.x.1', '1.0.0', false],
    ['0.4.0-beta', '0.3.9', false],
    ['0.04.0', '0.3.9', false],
    [' 0.4.0', '0.3.9', false],
    ['0.4.0', '0.3', false],
    ['', '0.0.0', false],
    ['99999999999999999999.0.0', '0.3.2', false],
  ])('%s against %s: %s', (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});

/** A stand-in for the Capacitor runtime and its live-update plugin; every call is logged. */
function fakeRuntime(bundles: { id: string; version: string; status: string }[], opts: { available?: boolean } = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const runtime: CapacitorRuntime = {
    isPluginAvailable: (name) => name === 'CapacitorUpdater' && opts.available !== false,
    nativePromise: async (plugin, method, args) => {
      expect(plugin).toBe('CapacitorUpdater');
      calls.push([method, args]);
      if (method === 'list') return { bundles };
      if (method === 'download') {
        const bundle = { id: `b${bundles.length + 1}`, version: String(args?.version), status: 'pending' };
        bundles.push(bundle);
        return bundle;
      }
      return {};
    },
  };
  return { runtime, calls, methods: () => calls.map((c) => c[0]) };
}

function deps(over: Partial<UpdateDeps>, manifest: unknown = { version: '0.3.3', url: 'https://cdn.example/b.zip', sha256: 'abc' }) {
  const toasts: string[] = [];
  const notices: string[] = [];
  const fetched: { url: string; init?: RequestInit }[] = [];
  const store = memoryStore();
  const d: UpdateDeps = {
    platform: 'android',
    game: 'zaqpop',
    title: 'zaqpop',
    version: '0.3.2',
    notice: (t) => notices.push(t),
    hideNotice: () => notices.push('(taken down)'),
    toast: (t) => toasts.push(t),
    store: store.store,
    fetch: async (url, init) => {
      fetched.push({ url, init });
      return new Response(JSON.stringify(manifest), { status: 200 });
    },
    base: 'https://svc.example',
    capacitor: () => null,
    bridge: async () => {
      throw new Error('no bridge here');
    },
    ...over,
  };
  return { d, toasts, notices, fetched, data: store.data };
}

describe('Android', () => {
  it('switches to an already downloaded bundle at once, then queues it on the next check', async () => {
    const fake = fakeRuntime([{ id: 'b1', version: '0.3.3', status: 'success' }]);
    const first = deps({ capacitor: () => fake.runtime });
    expect(await checkForUpdate(first.d)).toBe('switching');
    expect(fake.calls).toEqual([['notifyAppReady', {}], ['list', {}], ['set', { id: 'b1' }]]);
    expect(first.data.get('zaqora.update.tried.zaqpop')).toBe('0.3.3');
    expect(first.fetched[0].url).toBe('https://svc.example/updates/zaqpop/android.json');
    expect(first.fetched[0].init?.cache).toBe('no-store');
    expect(first.toasts).toEqual([]);

    // The next start still runs 0.3.2 (the switch did not hold): queue it instead of switching again.
    fake.calls.length = 0;
    const second = deps({ capacitor: () => fake.runtime, store: first.d.store });
    expect(await checkForUpdate(second.d)).toBe('queued');
    expect(fake.methods()).toEqual(['notifyAppReady', 'list', 'next']);
    expect(fake.calls[2][1]).toEqual({ id: 'b1' });
    expect(second.toasts).toEqual(['zaqpop 0.3.3 is ready. It starts next time you open the game.']);
  });

  it('downloads a missing bundle with its checksum and queues it', async () => {
    const fake = fakeRuntime([{ id: 'b1', version: '0.3.3', status: 'error' }]);
    const t = deps({ capacitor: () => fake.runtime });
    expect(await checkForUpdate(t.d)).toBe('queued');
    expect(fake.calls.slice(2)).toEqual([
      ['download', { url: 'https://cdn.example/b.zip', version: '0.3.3', checksum: 'abc' }],
      ['next', { id: 'b2' }],
    ]);
  });

  it('leaves out the checksum when the manifest has none, and a failing list counts as empty', async () => {
    const fake = fakeRuntime([]);
    const runtime: CapacitorRuntime = {
      nativePromise: (plugin, method, args) => (method === 'list' ? Promise.reject(new Error('no list')) : fake.runtime.nativePromise!(plugin, method, args)),
    };
    const t = deps({ capacitor: () => runtime }, { version: '0.4.0', url: 'https://cdn.example/c.zip' });
    expect(await checkForUpdate(t.d)).toBe('queued');
    expect(fake.calls[1]).toEqual(['download', { url: 'https://cdn.example/c.zip', version: '0.4.0' }]);
  });

  describe('against a plugin that checks what it downloads', () => {
    const BUNDLE = 'the bundle as the server holds it';
    const digest = createHash('sha256').update(BUNDLE).digest('hex');
    /** Downloads BUNDLE and, given a checksum, refuses it unless the bytes match. */
    function checkingRuntime() {
      const fake = fakeRuntime([]);
      const runtime: CapacitorRuntime = {
        isPluginAvailable: () => true,
        nativePromise: async (plugin, method, args) => {
          if (method === 'download' && args?.checksum !== undefined) {
            const got = createHash('sha256').update(BUNDLE).digest('hex');
            if (got !== args.checksum) {
              fake.calls.push([method, args]);
              throw new Error('checksum mismatch');
            }
          }
          return fake.runtime.nativePromise!(plugin, method, args);
        },
      };
      return { ...fake, runtime };
    }

    const check = async (sha256: string | undefined) => {
      const fake = checkingRuntime();
      const manifest = { version: '0.3.3', url: 'https://cdn.example/b.zip', ...(sha256 ? { sha256 } : {}) };
      const t = deps({ capacitor: () => fake.runtime }, manifest);
      const result = await checkForUpdate(t.d);
      const download = fake.calls.find(([method]) => method === 'download');
      expect(download?.[1]?.checksum).toBe(sha256);
      return { result, methods: fake.methods(), toasts: t.toasts, data: t.data };
    };

    it('a wrong checksum is refused: nothing switched to or queued, no toast, no marker', async () => {
      const got = await check('f'.repeat(64));
      expect(got.result).toBe('error: checksum mismatch');
      expect(got.methods).toEqual(['notifyAppReady', 'list', 'download']);
      expect(got.toasts).toEqual([]);
      expect(got.data.has('zaqora.update.tried.zaqpop')).toBe(false);
    });

    it.each([
      ['a matching checksum', digest],
      ['a manifest without one (downloaded unchecked)', undefined],
    ])('%s is queued', async (_name, sha256) => {
      const got = await check(sha256);
      expect(got.result).toBe('queued');
      expect(got.methods).toEqual(['notifyAppReady', 'list', 'download', 'next']);
      expect(got.toasts).toEqual(['zaqpop 0.3.3 is ready. It starts next time you open the game.']);
    });
  });

  it.each([
    ['no runtime', () => null, undefined, 'no-plugin'],
    ['a runtime without the plugin', () => fakeRuntime([], { available: false }).runtime, undefined, 'no-plugin'],
    ['a runtime without native calls', () => ({ isPluginAvailable: () => true }), undefined, 'no-plugin'],
    ['the running version', () => fakeRuntime([]).runtime, { version: '0.3.2', url: 'https://x.example/a' }, 'current'],
    ['a manifest without version', () => fakeRuntime([]).runtime, { url: 'https://x.example/a' }, 'current'],
    ['a two-number version the shell would refuse', () => fakeRuntime([]).runtime, { version: '0.4', url: 'https://x.example/a' }, 'current'],
    ['a manifest that is not an object', () => fakeRuntime([]).runtime, 'hello', 'current'],
    ['a plain-HTTP bundle address', () => fakeRuntime([]).runtime, { version: '0.4.0', url: 'http://x.example/a' }, 'error: the manifest names no HTTPS bundle address'],
  ])('%s: %s', async (_name, runtime, manifest, result) => {
    const t = deps({ capacitor: runtime as () => CapacitorRuntime | null }, manifest);
    expect(await checkForUpdate(t.d)).toBe(result);
    expect(t.toasts).toEqual([]);
  });

  it('an unsuccessful manifest status is no-manifest; a network failure or bad JSON an error', async () => {
    const runtime = () => fakeRuntime([]).runtime;
    expect(await checkForUpdate(deps({ capacitor: runtime, fetch: async () => new Response('', { status: 404 }) }).d)).toBe('no-manifest');
    expect(await checkForUpdate(deps({ capacitor: runtime, fetch: async () => { throw new TypeError('Failed to fetch'); } }).d)).toBe('error: Failed to fetch');
    expect(await checkForUpdate(deps({ capacitor: runtime, fetch: async () => new Response('{', { status: 200 }) }).d)).toMatch(/^error: /);
  });
});

describe('desktop', () => {
  function bridge(update: unknown, install: () => Promise<unknown> = async () => null) {
    const calls: unknown[][] = [];
    const b: UpdateBridge = {
      check: async () => {
        calls.push(['check']);
        return update;
      },
      downloadAndInstall: async (rid) => {
        calls.push(['downloadAndInstall', rid]);
        return install();
      },
    };
    return { b, calls };
  }

  it('shows the notice, then downloads and installs the offered update', async () => {
    const fake = bridge({ available: true, version: '0.3.3', currentVersion: '0.3.2', rid: 17 });
    const t = deps({ platform: 'windows', bridge: async () => fake.b });
    expect(await checkForUpdate(t.d)).toBe('installing');
    expect(t.notices).toEqual(['Updating zaqpop to version 0.3.3…']);
    expect(fake.calls).toEqual([['check'], ['downloadAndInstall', 17]]);
  });

  it('is current without an update, and keeps the shell\'s refusal as the error text', async () => {
    const none = deps({ platform: 'windows', bridge: async () => bridge(null).b });
    expect(await checkForUpdate(none.d)).toBe('current');
    expect(none.notices).toEqual([]);
    const refused = bridge({ version: '0.3.3', rid: 1 }, () => Promise.reject('signature made with another key'));
    expect(await checkForUpdate(deps({ platform: 'windows', bridge: async () => refused.b }).d)).toBe('error: signature made with another key');
    expect(await checkForUpdate(deps({ platform: 'windows' }).d)).toBe('error: no bridge here');
  });

  it('takes the notice down after a failed install and skips that version until the next UTC day', async () => {
    const broken = bridge({ version: '0.3.3', rid: 1 }, () => Promise.reject(new Error('installer exited with 1')));
    let now = new Date('2027-04-01T23:30:00Z');
    const t = deps({ platform: 'windows', bridge: async () => broken.b, now: () => now });
    expect(await checkForUpdate(t.d)).toBe('error: installer exited with 1');
    expect(t.notices).toEqual(['Updating zaqpop to version 0.3.3…', '(taken down)']);
    expect(t.toasts).toEqual(['The update did not work. zaqpop will try again tomorrow.']);

    // The same day: no notice, no download.
    expect(await checkForUpdate(t.d)).toBe('skipped');
    expect(t.notices).toHaveLength(2);
    expect(broken.calls.filter(([c]) => c === 'downloadAndInstall')).toHaveLength(1);

    // A newer version the same day, or the same version the next UTC day, is tried.
    const newer = bridge({ version: '0.3.4', rid: 2 });
    expect(await checkForUpdate({ ...t.d, bridge: async () => newer.b })).toBe('installing');
    now = new Date('2027-04-02T00:10:00Z');
    expect(await checkForUpdate(t.d)).toBe('error: installer exited with 1');
  });
});

it('does nothing on the web', async () => {
  const t = deps({ platform: 'web' });
  expect(await checkForUpdate(t.d)).toBe('web');
  expect(t.fetched).toEqual([]);
});
