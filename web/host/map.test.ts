// The world map's drawing on a recording surface: node faces by state, every tenth node's own
// colours, lit stars from the save's star text, world names, and the idle repaint that touches
// only the pulsing node's box against a full repaint after a scroll.
import { describe, expect, it } from 'vitest';
import { RecordingSurface, type FakeGradient } from '../view/test-kit';
import { WORLDS } from './config';
import { WorldMap } from './map';
import { nodeX, nodeY, worldIndex } from './map-geometry';

/** The recording surface plus the few calls only the map makes. */
class MapSurface extends RecordingSurface {
  clips: number[][] = [];
  lineDashOffset = 0;
  lineCap = 'butt';
  private box: number[] = [];
  ellipse(): void {}
  rect(...args: number[]): void {
    this.box = args;
  }
  clip(): void {
    this.clips.push(this.box);
  }
}

const W = 400;
const H = 800;
const SEED = 88;
const TOP = 12;
// Level 1: 3 stars, 2: 2, 3: 1, 4: 0, 5: missing digits count as 0 … level 10: 2.
const STARS = '3210000002';

function drawn(progress = { top: TOP, stars: STARS }) {
  const map = new WorldMap({ worlds: WORLDS, seed: SEED, props: new Map(), progress: () => progress, open() {}, nope() {} });
  map.resize(W, H);
  map.centreOn(progress.top);
  const surface = new MapSurface();
  map.draw(surface.asContext(), 1000);
  return { map, surface };
}

/** The node faces drawn: level number to its gradient's two colours and its radius. */
function faces(surface: RecordingSurface, offset: number): Map<number, { colours: string[]; r: number }> {
  const out = new Map<number, { colours: string[]; r: number }>();
  for (const d of surface.discs()) {
    const g = d.fill as FakeGradient;
    if (typeof g !== 'object' || g.kind !== 'linear') continue;
    for (let n = 1; n <= 40; n++) {
      if (Math.abs(d.x - nodeX(n, W)) < 0.01 && Math.abs(d.y - nodeY(n, H, offset)) < 0.01) {
        out.set(n, { colours: g.stops.map(([, c]) => c), r: d.r });
      }
    }
  }
  return out;
}

/** Lit stars per level: gold fills whose outline starts next to that level's node. */
function litStars(surface: RecordingSurface, offset: number): Map<number, number> {
  const out = new Map<number, number>();
  const calls = surface.calls;
  calls.forEach((call, i) => {
    if (call.op !== 'fill' || call.fill !== '#ffd23a') return;
    const start = calls.slice(0, i).reverse().find((c) => c.op === 'beginPath');
    const first = calls.slice(calls.lastIndexOf(start!) + 1, i).find((c) => c.op === 'lineTo')!;
    const [x, y] = first.args as number[];
    const n = [...Array(40).keys()].map((k) => k + 1).find((m) => Math.abs(x - nodeX(m, W)) < 20 && Math.abs(y - nodeY(m, H, offset)) < 45)!;
    out.set(n, (out.get(n) ?? 0) + 1);
  });
  return out;
}

describe('the world map drawing', () => {
  const { map, surface } = drawn();
  const shown = faces(surface, map.offset);

  it.each([
    ['a beaten level', 7, ['#7fd3ff', '#2a78d6'], 26],
    ['a beaten tenth level', 10, ['#ff8ad8', '#c2187a'], 26 * 1.15],
    ['the current level', TOP, ['#ffe27a', '#f39a1e'], null],
    ['a locked level', 13, ['#8b93a7', '#4b5266'], 26],
    ['a locked tenth level', 20, ['#8b93a7', '#4b5266'], 26 * 1.15],
  ])('paints %s (%i) in its colours', (_what, n, colours, r) => {
    expect(shown.get(n)?.colours).toEqual(colours);
    if (r !== null) expect(shown.get(n)?.r).toBeCloseTo(r, 9);
    else expect(shown.get(n)?.r).toBeGreaterThanOrEqual(30 - 2);
  });

  it('lights as many stars as the star text holds for each beaten level, none on others', () => {
    const lit = litStars(surface, map.offset);
    expect(Object.fromEntries(lit)).toEqual({ 1: 3, 2: 2, 3: 1, 10: 2 });
  });

  it('names the world at every twentieth level', () => {
    const names = surface.ops('fillText').map((c) => c.args[0]);
    expect(names).toContain(WORLDS[worldIndex(1, SEED, WORLDS.length)].name);
    expect(names).toContain(WORLDS[worldIndex(21, SEED, WORLDS.length)].name);
    expect(WORLDS[worldIndex(21, SEED, WORLDS.length)].name).not.toBe(WORLDS[worldIndex(1, SEED, WORLDS.length)].name);
  });

  it('repaints only the pulsing node\'s box while idle, and everything after a scroll', () => {
    const { map: idle } = drawn();
    const first = new MapSurface();
    idle.draw(first.asContext(), 1000);
    const again = new MapSurface();
    idle.draw(again.asContext(), 1100);
    expect(again.clips).toHaveLength(1);
    const [x, y] = again.clips[0];
    expect(x + 42).toBeCloseTo(nodeX(TOP, W), 9);
    expect(y + 42).toBeCloseTo(nodeY(TOP, H, idle.offset), 9);
    expect([...faces(again, idle.offset).keys()].sort((a, b) => a - b)).toEqual([10, 11, 12, 13, 14]);

    idle.wheel(-30);
    const scrolled = new MapSurface();
    idle.draw(scrolled.asContext(), 1200);
    expect(scrolled.clips).toEqual([]);
    expect(faces(scrolled, idle.offset).size).toBeGreaterThan(10);
  });
});

describe('the bars over the top of the map', () => {
  it('keep nodes clear: one that would lie under them is neither drawn nor tapped', () => {
    const opened: number[] = [];
    const progress = { top: 6, stars: '' };
    const map = new WorldMap({
      worlds: WORLDS, seed: SEED, props: new Map(), progress: () => progress, open: (n) => opened.push(n), nope() {}, clearTop: () => 190,
    });
    map.resize(W, H);
    expect(map.offset).toBe(0);
    const surface = new MapSurface();
    map.draw(surface.asContext(), 1000);
    // Level 6 sits at y = 180, level 5 at 272: the bars reach 190.
    const shown = [...faces(surface, map.offset).keys()];
    expect(shown).toContain(5);
    expect(shown).not.toContain(6);
    for (const n of [6, 5]) {
      map.down(nodeX(n, W), nodeY(n, H, map.offset), 0);
      map.up(nodeX(n, W), nodeY(n, H, map.offset), 50);
    }
    expect(opened).toEqual([5]);
  });
});
