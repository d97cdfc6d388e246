// The Android live update, end to end: the publisher publishes the web build as the Android
// bundle with `zaqora-service release publish --platform android`, the real service serves its
// manifest and the bundle, and the page, opened as the Android wrapper opens it (https://localhost)
// with a stand-in for the wrapper's live-update plugin, finds the update, has it downloaded and
// checked, and queues it. The addresses of the publisher's service host and of the wrapper's
// origin are answered by the loopback service, as the network would.
import type { BrowserContext, Page, Route } from '@playwright/test';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { expect, SERVICE_BIN, test, type Service } from './service';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SITE_ROOT = join(ROOT, 'build', 'web');
const SERVICE_ORIGIN = JSON.parse(readFileSync(join(ROOT, 'config', 'publisher.json'), 'utf8')).serviceOrigin as string;
const WRAPPER_ORIGIN = 'https://localhost';
const RUNNING = readFileSync(join(ROOT, 'VERSION'), 'utf8').trim();
/** The next patch release after the one the page runs. */
const OFFERED = RUNNING.replace(/\d+$/, (patch) => String(Number(patch) + 1));

test.use({ serviceWorkers: 'block' });

const exec = promisify(execFile);

/** Answers every request for `origin` from `target` (the loopback service), headers included. */
async function answerFrom(context: BrowserContext, origin: string, target: string): Promise<void> {
  await context.route(`${origin}/**`, async (route: Route) => {
    const request = route.request();
    const url = target + request.url().slice(origin.length + 1);
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(request.headers())) {
      if (!['host', 'accept-encoding'].includes(name.toLowerCase())) headers[name] = value;
    }
    const sent = request.postDataBuffer();
    const answer = await fetch(url, { method: request.method(), headers, body: sent ? new Uint8Array(sent) : undefined, redirect: 'manual' });
    const answered: Record<string, string> = {};
    answer.headers.forEach((value, name) => {
      if (!['content-encoding', 'content-length', 'transfer-encoding'].includes(name)) answered[name] = value;
    });
    await route.fulfill({ status: answer.status, headers: answered, body: Buffer.from(await answer.arrayBuffer()) });
  });
}

/** The names in a zip, from its central directory. */
function zipNames(zip: Buffer): string[] {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error('not a zip');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const names: string[] = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014b50) throw new Error('a broken central directory');
    const nameLength = zip.readUInt16LE(at + 28);
    names.push(zip.toString('utf8', at + 46, at + 46 + nameLength));
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return names;
}

/** The files of the web build the bundle must hold: all but the build's .br and .gz copies. */
function siteFiles(folder = SITE_ROOT): string[] {
  const all: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else all.push(relative(SITE_ROOT, path).split('\\').join('/'));
    }
  };
  walk(folder);
  const names = new Set(all);
  return all.filter((name) => !(/\.(br|gz)$/.test(name) && names.has(name.slice(0, -3)))).sort();
}

interface PluginCall {
  method: string;
  args: Record<string, unknown>;
  outcome: string;
}

/**
 * A stand-in for the Android wrapper's runtime and its live-update plugin. The page calls it as it
 * calls the real one (Capacitor's native call with the plugin's name); its native side here
 * downloads from the network as the plugin does, refuses bytes whose SHA-256 differs from the
 * checksum it was given, opens the zip, and keeps what it downloaded as a pending bundle. It
 * records every call with what came of it.
 */
async function androidRuntime(page: Page, service: Service) {
  const calls: PluginCall[] = [];
  const bundles: { id: string; version: string; status: string }[] = [];
  const downloaded: { names: string[] }[] = [];
  await page.exposeFunction('__liveUpdate', async (method: string, args: Record<string, unknown>) => {
    const call: PluginCall = { method, args, outcome: 'done' };
    calls.push(call);
    if (method === 'list') return { bundles };
    if (method !== 'download') return {};
    const url = String(args.url);
    if (!url.startsWith(`${SERVICE_ORIGIN}/`)) throw new Error(`the plugin was sent to ${url}`);
    const answer = await fetch(service.origin + url.slice(SERVICE_ORIGIN.length + 1));
    const bytes = Buffer.from(await answer.arrayBuffer());
    const digest = createHash('sha256').update(bytes).digest('hex');
    if (!answer.ok || (args.checksum !== undefined && digest !== args.checksum)) {
      call.outcome = answer.ok ? 'refused: checksum mismatch' : `refused: status ${answer.status}`;
      throw new Error(answer.ok ? 'checksum mismatch' : `download failed with ${answer.status}`);
    }
    const names = zipNames(bytes);
    if (!names.includes('index.html')) throw new Error('the bundle has no index.html at its top');
    downloaded.push({ names });
    const bundle = { id: `bundle-${bundles.length + 1}`, version: String(args.version), status: 'pending' };
    bundles.push(bundle);
    return bundle;
  });
  await page.addInitScript(() => {
    const call = (window as unknown as { __liveUpdate: (m: string, a: unknown) => Promise<unknown> }).__liveUpdate;
    (window as unknown as { Capacitor: unknown }).Capacitor = {
      isNativePlatform: () => true,
      getPlatform: () => 'android',
      isPluginAvailable: (name: string) => name === 'CapacitorUpdater',
      nativePromise: (plugin: string, method: string, args?: Record<string, unknown>) =>
        plugin === 'CapacitorUpdater' ? call(method, args ?? {}) : Promise.reject(new Error(`no plugin ${plugin}`)),
    };
  });
  return { calls, downloaded, methods: () => calls.map((c) => c.method) };
}

test('a bundle published for Android is served, downloaded, checked and queued; a changed one is refused', async ({ browser, service }) => {
  test.setTimeout(120_000);
  const keys = await mkdtemp(join(tmpdir(), 'zaqora-android-keys-'));
  try {
    await exec(SERVICE_BIN, ['release', 'keygen', '--out', keys, '--unencrypted']);
    const published = await exec(SERVICE_BIN, [
      'release', 'publish', '--data', service.data, '--game', 'zaqpop', '--version', OFFERED,
      '--platform', 'android', '--package', SITE_ROOT, '--secret-key', join(keys, 'zaqora-release.key'),
    ]);
    expect(published.stdout).toContain(`published zaqpop ${OFFERED} for android`);
    const listed = await service.cli(['release', 'list', '--game', 'zaqpop']);
    expect(listed).toContain(`zaqpop android ${OFFERED}`);

    // The service serves the manifest uncached and the bundle it names.
    const manifestAnswer = await fetch(`${service.origin}updates/zaqpop/android.json`);
    expect(manifestAnswer.headers.get('cache-control')).toBe('no-store');
    const manifest = (await manifestAnswer.json()) as { version: string; url: string; sha256: string };
    expect(manifest.version).toBe(OFFERED);
    expect(manifest.url.startsWith(`${SERVICE_ORIGIN}/updates/zaqpop/zaqpop-${OFFERED}-android-`)).toBe(true);
    const bundlePath = `updates/zaqpop/${manifest.url.split('/').pop()}`;
    const bundle = Buffer.from(await (await fetch(service.origin + bundlePath)).arrayBuffer());
    expect(createHash('sha256').update(bundle).digest('hex')).toBe(manifest.sha256);
    expect(zipNames(bundle).sort()).toEqual(siteFiles());

    // The page as the Android wrapper opens it: the update is downloaded with its checksum and queued.
    const honest = await browser.newContext({ serviceWorkers: 'block' });
    await answerFrom(honest, WRAPPER_ORIGIN, service.site);
    await answerFrom(honest, SERVICE_ORIGIN, service.origin);
    const page = await honest.newPage();
    const plugin = await androidRuntime(page, service);
    await page.goto(`${WRAPPER_ORIGIN}/`);
    await expect(page.locator('#zq-toasts .zq-toast').last()).toHaveText(
      `zaqpop ${OFFERED} is ready. It starts next time you open the game.`,
      { timeout: 20_000 },
    );
    expect(plugin.methods()).toEqual(['notifyAppReady', 'list', 'download', 'next']);
    expect(plugin.calls[2].args).toEqual({ url: manifest.url, version: OFFERED, checksum: manifest.sha256 });
    expect(plugin.calls[3].args).toEqual({ id: 'bundle-1' });
    expect(plugin.downloaded).toHaveLength(1);
    await honest.close();

    // The stored bundle changed after publishing: its SHA-256 no longer matches the manifest's.
    const stored = join(service.data, bundlePath);
    const changed = Buffer.from(bundle);
    changed[Math.floor(changed.length / 2)] ^= 0x20;
    writeFileSync(`${stored}.new`, changed);
    renameSync(`${stored}.new`, stored);
    await expect
      .poll(async () => createHash('sha256').update(Buffer.from(await (await fetch(service.origin + bundlePath)).arrayBuffer())).digest('hex'))
      .not.toBe(manifest.sha256);

    const tampered = await browser.newContext({ serviceWorkers: 'block' });
    await answerFrom(tampered, WRAPPER_ORIGIN, service.site);
    await answerFrom(tampered, SERVICE_ORIGIN, service.origin);
    const second = await tampered.newPage();
    const refusing = await androidRuntime(second, service);
    await second.goto(`${WRAPPER_ORIGIN}/`);
    await expect.poll(() => refusing.calls.map((c) => `${c.method} ${c.outcome}`), { timeout: 20_000 }).toEqual([
      'notifyAppReady done',
      'list done',
      'download refused: checksum mismatch',
    ]);
    // Nothing queued or switched to, nothing told to the player, nothing remembered.
    expect(refusing.downloaded).toEqual([]);
    await expect(second.locator('#zq-toasts .zq-toast')).toHaveCount(0);
    expect(await second.evaluate(() => localStorage.getItem('zaqora.update.tried.zaqpop'))).toBeNull();
    await tampered.close();
  } finally {
    await rm(keys, { recursive: true, force: true });
  }
});
