import { describe, expect, it } from 'vitest';
import { isDiagnostic, splashTimes } from './diagnostic';
import { wantsOfflineWorker } from './offline';

describe('the offline worker is registered only over HTTPS on a real host', () => {
  it.each([
    ['https:', 'zaqpop.example', true, true],
    ['https:', 'localhost', true, false],
    ['https:', 'localhost.example', true, false],
    ['https:', '127.0.0.1', true, false],
    ['http:', 'zaqpop.example', true, false],
    ['https:', 'zaqpop.example', false, false],
  ])('%s//%s with workers %s: %s', (protocol, host, hasWorkers, expected) => {
    expect(wantsOfflineWorker(protocol, host, hasWorkers)).toBe(expected);
  });
});

describe('diagnostic mode', () => {
  const store = (debug: string | null, throws = false) => ({
    getItem: () => {
      if (throws) throw new Error('blocked');
      return debug;
    },
    setItem: () => {},
  });

  it.each([
    ['?debug', store(null), true],
    ['?x=1&debugging', store(null), true],
    ['', store('1'), true],
    ['', store('0'), false],
    ['', store(null, true), false],
    ['?season=winter', store(null), false],
  ])('query %j', (search, s, expected) => {
    expect(isDiagnostic(search, s)).toBe(expected);
  });

  it('shortens the splash: it is gone before the usual one starts to fade', () => {
    const quick = splashTimes(true);
    const full = splashTimes(false);
    for (const times of [quick, full]) expect(times.fade).toBeLessThan(times.remove);
    expect(quick.remove).toBeLessThan(full.fade);
  });
});
