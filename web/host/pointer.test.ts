import { describe, expect, it } from 'vitest';
import { routePointer } from './pointer';
import type { PointerTarget } from './pointer';
import type { PlayView } from './types';

function target(mode: 'map' | 'play') {
  const calls: string[] = [];
  const view = { pointer: (kind: string) => calls.push(`view ${kind}`) } as unknown as PlayView;
  const t: PointerTarget = {
    mode: () => mode,
    playable: () => view,
    cardOpen: () => false,
    map: {
      down: () => calls.push('map down'),
      move: () => calls.push('map move'),
      up: () => calls.push('map up'),
      release: () => calls.push('map release'),
      wheel: () => calls.push('map wheel'),
    },
    unlock: () => {},
  };
  return { t, calls };
}

describe('a cancelled pointer', () => {
  it.each([
    ['play', ['map release', 'view cancel']],
    ['map', ['map release']],
  ] as const)('in %s mode reaches %j', (mode, expected) => {
    const { t, calls } = target(mode);
    expect(routePointer(t, 'cancel', 10, 10, 0)).toBe(false);
    expect(calls).toEqual(expected);
  });
});
