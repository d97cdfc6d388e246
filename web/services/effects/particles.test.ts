import { describe, expect, it } from 'vitest';
import { BUILTIN_SEASONS } from '../seasons-builtin';
import { effectColours, particleCount, spawn, spriteList, step } from './particles';

const palette = (id: string) => BUILTIN_SEASONS.seasons.find((s) => s.id === id)!.palette;
const sequence = (values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length];
};

describe('particle count by window area', () => {
  it.each([
    ['snow', 1280, 720, 35],
    ['sunbeams', 1280, 720, 14],
    ['snow', 1920, 1080, 46],
    ['sunbeams', 1920, 1080, 18],
    ['confetti', 3840, 2160, 46],
    ['petals', 800, 600, 18],
    ['snow', 0, 0, 0],
  ])('%s over %i × %i: %i', (kind, W, H, n) => {
    expect(particleCount(kind, W, H)).toBe(n);
  });
});

describe('sprites', () => {
  const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const lightness = (hex: string) => rgb(hex).reduce((a, b) => a + b, 0) / 3;

  it('bats: bat then pumpkin, each in a near-black and the season base colour, faces in its accent', () => {
    const halloween = palette('halloween');
    const list = spriteList('bats', halloween, false);
    expect(list.map((s) => s.motif)).toEqual(['bat', 'bat', 'pumpkin', 'pumpkin']);
    const [dark, base] = [list[0].colour, list[1].colour];
    expect(lightness(dark)).toBeLessThan(40);
    expect(base).toBe(halloween.base);
    expect(list.map((s) => s.colour)).toEqual([dark, base, dark, base]);
    expect(list.every((s) => s.b === halloween.accent)).toBe(true);
  });

  it('a golden season keeps the Halloween sprites but gilds the faces, with one gold for every season', () => {
    const plain = spriteList('bats', palette('halloween'), false);
    const gilded = spriteList('bats', palette('halloween'), true);
    expect(gilded.map((s) => s.colour)).toEqual(plain.map((s) => s.colour));
    const gold = effectColours(palette('halloween'), true);
    expect(effectColours(palette('winter'), true)).toEqual(gold);
    expect(gilded.every((s) => s.b === gold.b)).toBe(true);
    for (const hex of [gold.a, gold.b]) {
      const [r, g, b] = rgb(hex);
      expect(r).toBeGreaterThan(g);
      expect(g).toBeGreaterThan(b);
    }
  });

  it('snow falls in the season\'s light and accent colours, golden snow in the gold', () => {
    const winter = palette('winter');
    expect(spriteList('snow', winter, false).map((s) => s.colour)).toEqual([winter.light, winter.accent]);
    const gold = effectColours(winter, true);
    expect(spriteList('snow', winter, true).map((s) => s.colour)).toEqual([gold.a, gold.b]);
  });

  it('an unknown kind falls back to sun sprites', () => {
    expect(spriteList('hail', palette('winter'), false).map((s) => s.motif)).toEqual(['sun', 'sun']);
  });

  it('confetti has two motifs in four colours', () => {
    expect(spriteList('confetti', palette('newyear'), false)).toHaveLength(8);
  });
});

describe('spawning and motion', () => {
  it('snow falls 18 to 48 px/s and drifts at most 9 px/s sideways', () => {
    for (const u of [0, 0.999]) {
      const p = spawn('snow', 1280, 720, 2, true, () => u);
      expect(p.vy).toBeCloseTo(18 + 30 * u);
      expect(Math.abs(p.vx)).toBeLessThanOrEqual(9);
      expect(p.r).toBeCloseTo(4 + 7 * u);
      expect(p.k).toBeLessThan(2);
    }
  });

  it('initial particles fill the window; later ones enter from the edge they move away from', () => {
    const r = sequence([0.5]);
    expect(spawn('snow', 1000, 800, 2, true, r).y).toBe(400);
    expect(spawn('snow', 1000, 800, 2, false, r).y).toBe(-20);
    const sun = spawn('sunbeams', 1000, 800, 2, false, r);
    expect(sun.y).toBe(820);
    expect(sun.vy).toBeLessThan(0);
    const bat = spawn('bats', 1000, 800, 4, false, sequence([0.9]));
    expect(bat.vy).toBe(10);
    expect(bat.vx).toBeCloseTo(24);
  });

  it('weaves sideways with the phase and leaves the window past its margins', () => {
    const p = { x: 100, y: 100, vx: 0, vy: 30, r: 5, rot: 0, vr: 1, k: 0, ph: 0 };
    expect(step(p, 0.05, 800, 600)).toBe(true);
    expect(p.y).toBeCloseTo(101.5);
    expect(p.x).toBeCloseTo(100 + 12 * Math.sin(1.3 * 0.05) * 0.05);
    expect(p.rot).toBeCloseTo(0.05);
    const low = { ...p, y: 629 };
    expect(step(low, 0.05, 800, 600)).toBe(false);
    const high = { ...p, y: -39, vy: -30 };
    expect(step(high, 0.05, 800, 600)).toBe(false);
  });
});
