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
  it('bats: bat then pumpkin, each in the dark and the base colour, faces in the accent', () => {
    const list = spriteList('bats', palette('halloween'), false);
    expect(list.map((s) => [s.motif, s.colour])).toEqual([
      ['bat', '#1a1024'],
      ['bat', '#ff7a1a'],
      ['pumpkin', '#1a1024'],
      ['pumpkin', '#ff7a1a'],
    ]);
    expect(list.every((s) => s.b === '#8a3cff')).toBe(true);
  });

  it('golden Halloween keeps the dark and orange sprites but gilds the faces', () => {
    const list = spriteList('bats', palette('halloween'), true);
    expect(list.map((s) => s.colour)).toEqual(['#1a1024', '#ff7a1a', '#1a1024', '#ff7a1a']);
    expect(list.every((s) => s.b === '#e0a225')).toBe(true);
  });

  it('winter snow in the light and accent colours, golden snow in gold', () => {
    expect(spriteList('snow', palette('winter'), false).map((s) => s.colour)).toEqual(['#e8f4ff', '#9fd8ff']);
    expect(spriteList('snow', palette('winter'), true).map((s) => s.colour)).toEqual(['#ffe48a', '#e0a225']);
    expect(effectColours(palette('winter'), true)).toEqual({ a: '#ffe48a', b: '#e0a225' });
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
