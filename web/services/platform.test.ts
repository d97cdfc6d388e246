import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { SHELL_BRIDGE_GLOBAL, detectPlatform, serviceBase, shellBridge } from './platform';
import { PUBLISHER, gamePageUrl, shareUrl, siteGameUrl, windowsManifestUrl } from './publisher';

const address = (href: string) => {
  const url = new URL(href);
  return { hostname: url.hostname, protocol: url.protocol, port: url.port };
};
const bridge = { invoke: async () => null };

describe('platform detection', () => {
  it.each([
    ['the shell bridge object', 'http://anything.test/', { [SHELL_BRIDGE_GLOBAL]: bridge }, [], 'windows'],
    ['the shell local host without a bridge', 'http://zaqpop.shell/', {}, ['zaqpop.shell'], 'windows'],
    ['the shell local origin by default', 'zaqpop://zaqpop.localhost/index.html', {}, undefined, 'windows'],
    ['the bridge on an Android-looking page', 'https://localhost/', { [SHELL_BRIDGE_GLOBAL]: bridge }, [], 'windows'],
    ['a bridge object without invoke', 'https://play.test/', { [SHELL_BRIDGE_GLOBAL]: { invoke: 'no' } }, [], 'web'],
    ['a native Capacitor runtime', 'http://10.0.0.2/', { Capacitor: { isNativePlatform: () => true } }, [], 'android'],
    ['an older native Capacitor runtime', 'http://10.0.0.2/', { Capacitor: { isNative: true } }, [], 'android'],
    ['Capacitor in a browser', 'https://play.test/', { Capacitor: { isNativePlatform: () => false } }, [], 'web'],
    ['a Capacitor runtime that throws', 'https://play.test/', { Capacitor: { isNativePlatform: () => { throw new Error('x'); } } }, [], 'web'],
    ['https://localhost without a port', 'https://localhost/', {}, [], 'android'],
    ['https://localhost with a port', 'https://localhost:8443/', {}, [], 'web'],
    ['http://localhost', 'http://localhost/', {}, [], 'web'],
    ['the publisher site', 'https://play.zaqora.example/zaqpop/', {}, [], 'web'],
  ])('%s is %s', (_name, href, globals, shellHosts, platform) => {
    expect(detectPlatform({ location: address(href), globals, shellHosts })).toBe(platform);
  });

  it('finds the bridge only when it can be invoked', () => {
    expect(shellBridge({ [SHELL_BRIDGE_GLOBAL]: bridge })).toBe(bridge);
    expect(shellBridge({})).toBeNull();
  });

  it('reads the page itself when nothing is passed in', () => {
    expect(detectPlatform()).toBe('web');
  });
});

describe('publisher addresses', () => {
  it('come from the compiled-in configuration', () => {
    const config = JSON.parse(readFileSync(new URL('../../config/publisher.json', import.meta.url), 'utf8'));
    expect(PUBLISHER).toEqual(config);
  });

  it('prefix service paths except on the web', () => {
    expect(serviceBase('web')).toBe('');
    expect(serviceBase('windows')).toBe(PUBLISHER.serviceOrigin);
    expect(serviceBase('android')).toBe(PUBLISHER.serviceOrigin);
  });

  it('build the game, site, update and share addresses', () => {
    const p = { serviceOrigin: 'https://svc.test', siteOrigin: 'https://site.test', shareLink: 'https://chat.test/share?text=' };
    expect(gamePageUrl('zaqpop', p)).toBe('https://svc.test/zaqpop/');
    expect(siteGameUrl('zaqblock', p)).toBe('https://site.test/games/zaqblock/');
    expect(windowsManifestUrl('zaqpop', p)).toBe('https://svc.test/updates/zaqpop/windows.json');
    expect(shareUrl('Beat me: 1,234 & more https://svc.test/zaqpop/', p)).toBe(
      'https://chat.test/share?text=Beat%20me%3A%201%2C234%20%26%20more%20https%3A%2F%2Fsvc.test%2Fzaqpop%2F',
    );
  });
});
