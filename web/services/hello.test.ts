import { describe, expect, it } from 'vitest';
import { brokenStore, memoryStore } from '../host/test-stores';
import { sayHello, type HelloDeps } from './hello';

function deps(over: Partial<HelloDeps> = {}) {
  const sent: { url: string; body: unknown }[] = [];
  const d: HelloDeps = {
    game: 'zaqpop',
    platform: 'web',
    debug: false,
    automated: false,
    hostname: 'play.zaqora.example',
    serviceHost: 'play.zaqora.example',
    serviceOrigin: 'https://play.zaqora.example',
    store: memoryStore().store,
    now: () => new Date('2026-05-01T23:30:00Z'),
    send: (url, body) => sent.push({ url, body: JSON.parse(body) }),
    ...over,
  };
  return { d, sent };
}

describe('the daily hello', () => {
  it('is sent once per UTC day, with n 1 only the first time ever', () => {
    const { store, data } = memoryStore();
    const first = deps({ store });
    sayHello(first.d);
    sayHello(first.d);
    expect(first.sent).toEqual([{ url: '/api/hello', body: { g: 'zaqpop', p: 'web', n: 1 } }]);
    expect(data.get('zaqora.hello.zaqpop')).toBe('2026-05-01');
    // 00:30 in UTC on the next day is still 1 May in some local zones: the UTC date decides.
    const next = deps({ store, now: () => new Date('2026-05-02T00:30:00Z') });
    sayHello(next.d);
    expect(next.sent).toEqual([{ url: '/api/hello', body: { g: 'zaqpop', p: 'web', n: 0 } }]);
  });

  it.each([
    ['in diagnostic mode', { debug: true }],
    ['under automation', { automated: true }],
    ['on the web away from the service host', { hostname: '127.0.0.1' }],
  ])('is not sent %s', (_name, over) => {
    const t = deps(over);
    expect(sayHello(t.d)).toBe(false);
    expect(t.sent).toEqual([]);
  });

  it('goes to the service host off the web', () => {
    const t = deps({ platform: 'windows', hostname: 'zaqpop.localhost' });
    sayHello(t.d);
    expect(t.sent[0]).toEqual({ url: 'https://play.zaqora.example/api/hello', body: { g: 'zaqpop', p: 'windows', n: 1 } });
  });

  it('counts the day as greeted once stored, even when sending fails', () => {
    const { store } = memoryStore();
    let tries = 0;
    const failing = deps({ store, send: () => { tries++; throw new Error('offline'); } });
    expect(sayHello(failing.d)).toBe(true);
    expect(sayHello(failing.d)).toBe(false);
    expect(tries).toBe(1);
    // A store that refuses everything still lets the hello out.
    const broken = deps({ store: brokenStore({ read: true, write: true }).store });
    sayHello(broken.d);
    expect(broken.sent).toHaveLength(1);
  });
});
