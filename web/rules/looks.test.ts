import { describe, expect, it } from 'vitest';
import { LOOK_RULES } from './index';

const bars = (s: string) => [...s].flatMap((ch, i) => (ch === '|' ? [i + 1] : []));

describe('look rules', () => {
  it.each([
    ['bubble', 'teen', 88, [16, 29, 33, 35, 76, 92, 100, 108, 112, 117, 121, 150, 151, 167, 170, 198]],
    ['pop', 'kids', 99, [32, 38, 59, 82, 93, 94, 97, 98, 129, 141, 144, 165, 182, 194]],
    ['orb', 'adult', 111, [4, 31, 57, 84, 99, 102, 114, 139, 146, 147, 153, 156, 169, 171, 177, 188, 191, 199]],
  ] as const)('%s: audience, seed, 200 balance characters with the bars at their levels', (id, audience, seed, levels) => {
    const look = LOOK_RULES[id];
    expect(look.audience).toBe(audience);
    expect(look.seed).toBe(seed);
    expect(look.balance).toHaveLength(200);
    expect(look.balance).toMatch(/^[bfhln|]+$/);
    expect(bars(look.balance)).toEqual(levels);
  });
});
