import { describe, expect, it } from 'vitest';
import { WORLDS } from './config';
import {
  centreLevel,
  centredOffset,
  clampOffset,
  decayFling,
  drawnRange,
  flingSpeed,
  isTap,
  nodeRadius,
  nodeState,
  nodeX,
  nodeY,
  propPlace,
  starsOf,
  tappedLevel,
  worldIndex,
} from './map-geometry';

const worldName = (n: number, seed: number) => WORLDS[worldIndex(n, seed, WORLDS.length)].name;

describe('the trail of a new player in an 800-pixel window', () => {
  const H = 800;
  const offset = clampOffset(centredOffset(1, H), 1);

  it('rests on the bottom with level 1 at y = 640 and level 4 in the middle', () => {
    expect(offset).toBe(0);
    expect(nodeY(1, H, offset)).toBe(640);
    expect(centreLevel(offset, H)).toBe(4);
    expect(drawnRange(centreLevel(offset, H))).toEqual([1, 16]);
  });

  it('shows level 1 as the current node and the rest as locked', () => {
    expect(nodeState(1, 1)).toBe('current');
    expect([2, 16].map((n) => nodeState(n, 1))).toEqual(['locked', 'locked']);
    expect(nodeState(3, 7)).toBe('beaten');
  });

  it('winds left and right of the middle, at most 150 pixels out', () => {
    expect(nodeX(1, 1100)).toBeCloseTo(550 + Math.sin(0.9) * 150, 9);
    expect(nodeX(2, 400)).toBeCloseTo(200 + Math.sin(1.8) * 112, 9);
  });
});

describe('scrolling limits', () => {
  it.each([
    [-50, 1, 0],
    [500, 1, 500],
    [5000, 1, 25 * 92],
    [(100 + 24) * 92 + 1, 100, (100 + 24) * 92],
  ])('offset %d with top %d clamps to %d', (offset, top, expected) => {
    expect(clampOffset(offset, top)).toBe(expected);
  });

  it('puts level top + 25 at H − 160 at the upper bound', () => {
    const H = 700;
    expect(nodeY(1 + 25, H, clampOffset(1e9, 1))).toBe(H - 160);
  });

  it('centres a level at 55 % of the window height when the clamp allows', () => {
    expect(nodeY(40, 800, clampOffset(centredOffset(40, 800), 40))).toBeCloseTo(440, 9);
  });
});

describe('worlds and scenery', () => {
  it.each([
    [1, 88, 'Royal Castle'],
    [20, 88, 'Royal Castle'],
    [21, 88, 'Night Village'],
    [41, 88, 'Green Meadow'],
    [1, 99, 'Sun Desert'],
    [1, 111, 'Sun Desert'],
  ])('level %d with seed %d lies in %s', (n, seed, name) => {
    expect(worldName(n, seed)).toBe(name);
  });

  it('places the props at their heights and sides', () => {
    const tower = propPlace(1, 6, 500, 640, 66, 220);
    expect({ h: tower.height, dx: tower.cx - 500, bottom: tower.bottom }).toEqual({ h: 88, dx: 108, bottom: 660 });
    expect(tower.width).toBeCloseTo((88 * 66) / 220, 9);
    const wall = propPlace(2, 6, 500, 548, 60, 60);
    expect({ h: wall.height, dx: wall.cx - 500, w: wall.width }).toEqual({ h: 106, dx: -126, w: 106 });
    const royal = WORLDS[worldIndex(1, 88, 6)].props;
    expect([royal[tower.index], royal[wall.index]]).toEqual(['tower', 'castleWall']);
  });

  it('shows every one of the seven meadow props in turn', () => {
    const meadow = WORLDS[worldIndex(41, 88, 6)].props;
    expect(meadow[propPlace(41, 7, 0, 0, 1, 1).index]).toBe('houseSmall1');
    expect(meadow[propPlace(42, 7, 0, 0, 1, 1).index]).toBe('tree');
  });
});

describe('nodes', () => {
  it('makes every tenth node bigger and pulses the current one', () => {
    expect(nodeRadius(10, 11, 0)).toBeCloseTo(29.9, 9);
    expect(nodeRadius(10, 10, Math.PI / 8)).toBeCloseTo(36.8, 9);
    expect(nodeRadius(10, 10, (3 * Math.PI) / 8)).toBeCloseTo(32.2, 9);
    expect(nodeRadius(7, 11, 1)).toBe(26);
  });

  it.each([
    ['', 1, 0],
    ['2', 1, 2],
    ['203', 3, 3],
    ['203', 2, 0],
    ['20', 9, 0],
    ['2x', 2, 0],
  ])('stars %j give level %d %d stars', (stars, n, expected) => {
    expect(starsOf(stars, n)).toBe(expected);
  });
});

describe('pointer gestures', () => {
  it('tells a tap from a fling at 8 and 9 pixels', () => {
    expect(isTap(8, 0)).toBe(true);
    expect(isTap(0, 9)).toBe(false);
  });

  it('flings a quick 200-pixel flick at 800 px/s, falling to 32 px/s in a second', () => {
    const speed = flingSpeed(200, 0.1);
    expect(speed).toBeCloseTo(800, 9);
    expect(decayFling(speed, 1)).toBeCloseTo(32, 9);
    expect(decayFling(decayFling(speed, 0.5), 0.5)).toBeCloseTo(32, 9);
    expect(flingSpeed(100, 0.01)).toBeCloseTo(800, 9);
  });

  it('stops a fling once it is slower than 1 pixel per second, either way', () => {
    expect(decayFling(1.05, 0)).toBeCloseTo(1.05, 9);
    expect(decayFling(1.05, 0.05)).toBe(0);
    expect(decayFling(-1.05, 0.05)).toBe(0);
    let speed = flingSpeed(200, 0.1);
    let frames = 0;
    while (speed !== 0 && frames < 10_000) {
      speed = decayFling(speed, 1 / 60);
      frames++;
    }
    expect(frames / 60).toBeLessThan(3);
  });

  it('hits any node on screen within 34 pixels of its centre, old levels far below top too', () => {
    const W = 1100;
    const H = 800;
    const offset = centredOffset(50, H);
    expect(tappedLevel(nodeX(50, W), nodeY(50, H, offset), W, H, offset)).toBe(50);
    expect(tappedLevel(nodeX(50, W) + 33, nodeY(50, H, offset), W, H, offset)).toBe(50);
    expect(tappedLevel(nodeX(50, W) + 34, nodeY(50, H, offset), W, H, offset)).toBe(0);
    const [first, last] = drawnRange(centreLevel(offset, H));
    for (let n = first; n <= last; n++) {
      const y = nodeY(n, H, offset);
      if (y >= 0 && y <= H) expect(tappedLevel(nodeX(n, W), y, W, H, offset)).toBe(n);
    }
    const high = clampOffset(1e9, 100);
    expect(tappedLevel(nodeX(125, W), nodeY(125, H, high), W, H, high)).toBe(125);
  });
});
