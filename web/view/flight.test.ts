import { describe, expect, it } from 'vitest';
import type { ShotResult } from '../rules';
import { advanceFlight, flightLanded, flightPosition, startFlight } from './flight';
import { RecordingSurface, flyOut, level, rig, shootAt } from './test-kit';
import { restingCell } from './view';

const result = (path: { x: number; y: number }[]): ShotResult => ({
  path,
  at: { row: 0, col: 0 },
  color: 0,
  popped: [],
  dropped: [],
  pressed: false,
  special: '',
});

describe('flight stepping', () => {
  it('moves along the path by distance, across corners, and calls out each inner corner once', () => {
    // Start (0, 10), bounce (0, 4), contact (3, 4), resting point (3, 3): 6 + 3 + 1 units.
    const fly = startFlight(result([{ x: 0, y: 10 }, { x: 0, y: 4 }, { x: 3, y: 4 }]), 2, { x: 3, y: 3 });
    let corners = 0;
    const passed = () => (corners += 1);
    advanceFlight(fly, 5, passed);
    expect(flightPosition(fly, { x: 0, y: 0 })).toEqual({ x: 0, y: 5 });
    expect(corners).toBe(0);
    advanceFlight(fly, 2.5, passed);
    expect([fly.seg, corners]).toEqual([1, 1]);
    expect(flightPosition(fly, { x: 0, y: 0 }).x).toBeCloseTo(1.5, 12);
    advanceFlight(fly, 2.5, passed);
    expect(flightLanded(fly)).toBe(true);
    expect(corners).toBe(2);
    expect(flightPosition(fly, { x: 0, y: 0 })).toEqual({ x: 3, y: 3 });
  });

  it('passes a zero-length segment without stalling', () => {
    const fly = startFlight(result([{ x: 0, y: 2 }, { x: 0, y: 1 }]), 0, { x: 0, y: 1 });
    let corners = 0;
    advanceFlight(fly, 1.002, () => (corners += 1));
    expect(flightLanded(fly)).toBe(true);
    expect(corners).toBe(1);
  });
});

describe('a shot in the view', () => {
  it.each([
    // angle, bounces: straight up hits the lone bubble; -0.6 banks twice before it lands.
    { angle: -Math.PI / 2, bounces: 0 },
    { angle: -0.6, bounces: 2 },
  ])('at $angle flies at 60 units/s and sounds ice at every bounce and the contact point', ({ angle, bounces }) => {
    const r = rig(level(['.....0.....']));
    r.view.board.cur = 1;
    shootAt(r.view, angle);
    const fly = r.view.fly!;
    expect(fly.path).toHaveLength(bounces + 3);
    const rest = fly.res.at;
    const centre = r.view.board.pos(rest.row, rest.col);
    expect(fly.path[fly.path.length - 1]).toEqual(centre);
    let length = 0;
    for (let i = 1; i < fly.path.length; i++) {
      length += Math.hypot(fly.path[i].x - fly.path[i - 1].x, fly.path[i].y - fly.path[i - 1].y);
    }

    const frames = flyOut(r.view, new RecordingSurface(), 1 / 60);
    expect(frames).toBe(Math.ceil(length - 1e-9));
    expect(r.sounds.filter(([name]) => name === 'ice')).toHaveLength(bounces + 1);
    expect(r.sounds[0]).toEqual(['swap', undefined]);
    expect(r.sounds[r.sounds.length - 1]).toEqual(['swap', undefined]);
    expect(r.changed).toBe(1);
    expect(r.view.board.g[rest.row][rest.col]).toEqual({ c: 1, k: 0 });
  });

  it('draws the flying bubble in the fired colour and hides its landing cell until it lands', () => {
    const r = rig(level(['.....0.....']));
    r.view.board.cur = 1;
    shootAt(r.view, -Math.PI / 2);
    const at = r.view.fly!.res.at;
    const landing = r.view.board.pos(at.row, at.col);
    const surface = new RecordingSurface();
    r.view.frame(surface.asContext(), 0.1);
    const discs = surface.shown().discs();
    const atLanding = discs.filter((d) => d.x === r.view.sx(landing.x) && d.y === r.view.sy(landing.y));
    expect(atLanding).toEqual([]);
    // The fired colour flies 6 units above the shooter, whose own place stays empty.
    const flying = discs.filter((d) => d.x === r.view.shooterX && d.fill === r.hooks.colors[1]);
    expect(flying).toHaveLength(1);
    expect(flying[0].y).toBeCloseTo(r.view.shooterY - 6 * r.view.R, 6);
    const loaded = discs.filter((d) => d.x === r.view.shooterX && d.y === r.view.shooterY && d.r < r.view.R);
    expect(loaded).toEqual([]);
  });

  it('after a ceiling press, settles into the lowered cell and hides that one instead of the snap cell', () => {
    const r = rig(level(['01230123012'], { press: 1 }));
    r.view.board.cur = 2;
    shootAt(r.view, -Math.PI / 2);
    const fly = r.view.fly!;
    expect(fly.res.pressed).toBe(true);
    const rest = restingCell(fly.res);
    expect(rest).toEqual({ row: fly.res.at.row + 1, col: fly.res.at.col });
    expect(r.view.board.g[rest.row][rest.col]).toEqual({ c: 2, k: 0 });
    expect(fly.path[fly.path.length - 1]).toEqual(r.view.board.pos(rest.row, rest.col));
    // The bubble now in the snap cell's place is drawn; only the shot's own cell waits for it.
    const surface = new RecordingSurface();
    r.view.frame(surface.asContext(), 0.01);
    const shown = (row: number, col: number) => {
      const p = r.view.board.pos(row, col);
      return surface
        .shown()
        .discs()
        .some((d) => d.x === r.view.sx(p.x) && d.y === r.view.sy(p.y));
    };
    expect(shown(fly.res.at.row, fly.res.at.col)).toBe(true);
    expect(shown(rest.row, rest.col)).toBe(false);
    flyOut(r.view);
    expect(r.view.words.map((w) => w.text)).toEqual(['Watch out!']);
    expect(r.sounds.slice(-2)).toEqual([
      ['swap', undefined],
      ['nope', undefined],
    ]);
  });
});
