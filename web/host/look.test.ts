import { describe, expect, it } from 'vitest';
import { makeLook } from './look';
import type { LookItem } from './types';

const item = (deep: string, accent: string): LookItem => ({ id: 'x', palette: { deep, accent } });

describe('the Look record', () => {
  it('starts at the look board colour and a white glow', () => {
    expect(makeLook('#0b2a35').record).toEqual({ board: '#0b2a35', glow: '#ffffff' });
  });

  it.each([
    ['board', item('#123456', '#abcdef'), { board: '#123456', glow: '#ffffff' }],
    ['sparkle', item('#123456', '#abcdef'), { board: '#2a137a', glow: '#abcdef' }],
    ['fall', item('#123456', '#abcdef'), { board: '#2a137a', glow: '#ffffff' }],
  ] as const)('apply %s with an item', (slot, given, expected) => {
    const look = makeLook('#2a137a');
    look.apply(slot, given);
    expect(look.record).toEqual(expected);
  });

  it('putting an item away restores the look own colour and white, on the same shared record', () => {
    const look = makeLook('#2a137a');
    const shared = look.record;
    look.apply('board', item('#401010', '#ffcc00'));
    look.apply('sparkle', item('#401010', '#ffcc00'));
    expect(shared).toEqual({ board: '#401010', glow: '#ffcc00' });
    look.apply('board', null);
    look.apply('sparkle', null);
    expect(shared).toEqual({ board: '#2a137a', glow: '#ffffff' });
    expect(look.record).toBe(shared);
  });
});
