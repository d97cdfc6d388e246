import { describe, expect, it } from 'vitest';
import { Rng } from './index';

/** The generator's steps written out in exact integer arithmetic, as an independent check. */
function referenceStream(seed: number, count: number): number[] {
  const M = 1n << 32n;
  const mod = (v: bigint) => ((v % M) + M) % M;
  let state = mod(BigInt(seed));
  if (state === 0n) state = 1n;
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    state = mod(state + 0x6d2b79f5n);
    let t = state;
    t = mod((t ^ (t >> 15n)) * (t | 1n));
    t = t ^ mod(t + mod((t ^ (t >> 7n)) * (t | 61n)));
    out.push(Number(t ^ (t >> 14n)) / 4294967296);
  }
  return out;
}

const stream = (rng: Rng, count: number) => Array.from({ length: count }, () => rng.next());

describe('seeded generator', () => {
  it.each([1, 5, 88, 119, 0x7fffffff, 0x80000000, 3981029544, 0xffffffff])(
    'seed %d follows the unsigned 32-bit steps exactly',
    (seed) => {
      expect(stream(new Rng(seed), 200)).toEqual(referenceStream(seed, 200));
    },
  );

  it.each([
    [0, 1],
    [2 ** 32 + 5, 5],
    [2 ** 32, 1],
    [2 ** 40 + 3981029544, 3981029544],
  ])('seed %d gives the stream of seed %d', (seed, same) => {
    expect(stream(new Rng(seed), 50)).toEqual(stream(new Rng(same), 50));
  });

  it('int(n) is the floor of one step times n, in 0 … n−1', () => {
    const a = new Rng(42);
    const b = new Rng(42);
    for (let i = 0; i < 500; i++) {
      const n = 1 + (i % 11);
      const v = a.int(n);
      expect(v).toBe(Math.floor(b.next() * n));
      expect(v).toBeGreaterThanOrEqual(0);
      expect(v).toBeLessThan(n);
    }
  });
});
