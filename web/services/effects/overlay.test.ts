import { describe, expect, it } from 'vitest';
import { BUILTIN_SEASONS } from '../seasons-builtin';
import { EffectsOverlay, type OverlayEnv } from './overlay';
import { recordingSurface } from './test-surface';

const winter = BUILTIN_SEASONS.seasons[0].palette;

function harness(opts: { reduce?: boolean; W?: number; H?: number } = {}) {
  const frames = new Map<number, (t: number) => void>();
  let nextId = 1;
  let hidden = false;
  let clock = 0;
  const classes = new Set<string>();
  const surface = recordingSurface();
  const env: OverlayEnv = {
    surface: { width: 0, height: 0, classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c) } },
    ctx: surface.ctx,
    requestFrame: (run) => {
      frames.set(nextId, run);
      return nextId++;
    },
    cancelFrame: (id) => frames.delete(id),
    now: () => clock,
    size: () => ({ W: opts.W ?? 1280, H: opts.H ?? 720 }),
    hidden: () => hidden,
    reduce: opts.reduce ?? false,
    random: Math.random,
    sprite: () => ({}) as CanvasImageSource,
  };
  const overlay = new EffectsOverlay(env);
  /** Runs every pending frame callback once, at time t. */
  const tick = (t: number) => {
    clock = t;
    const due = [...frames.entries()];
    frames.clear();
    for (const [, run] of due) run(t);
  };
  return {
    overlay,
    frames,
    classes,
    surface,
    tick,
    hide: (h: boolean) => {
      hidden = h;
    },
  };
}

describe('effects overlay', () => {
  it('a 1280 × 720 winter shows 35 snowflakes drawn from two sprites, each frame', () => {
    const h = harness();
    h.overlay.set('snow', winter, 'snowflake', false);
    expect(h.classes.has('off')).toBe(false);
    expect(h.overlay.ps).toHaveLength(35);
    expect(h.overlay.sprites).toHaveLength(2);
    h.tick(16);
    const drawn = h.surface.calls.filter((c) => c.op === 'drawImage');
    expect(drawn).toHaveLength(35);
    expect(drawn.every((c) => c.alpha === 0.8)).toBe(true);
    expect(h.surface.state.globalAlpha).toBe(1);
  });

  it('switching the effect many times leaves exactly one frame loop', () => {
    const h = harness();
    for (const kind of ['snow', 'bats', 'sunbeams', 'none', 'lanterns', 'confetti']) h.overlay.set(kind, winter, '', false);
    expect(h.frames.size).toBe(1);
    h.tick(16);
    h.tick(32);
    expect(h.frames.size).toBe(1);
  });

  it.each([
    ['the setting off', false],
    ['reduced motion', true],
  ])('with %s the overlay is hidden and no frame is drawn', (_case, reduce) => {
    const h = harness({ reduce });
    h.overlay.set(reduce ? 'snow' : 'none', winter, '', false);
    expect(h.classes.has('off')).toBe(true);
    expect(h.overlay.kind).toBe('none');
    expect(h.overlay.ps).toHaveLength(0);
    expect(h.frames.size).toBe(0);
  });

  it('a hidden page moves and draws nothing, and showing it again does not jump', () => {
    const h = harness();
    h.overlay.set('snow', winter, '', false);
    h.tick(16);
    const before = h.overlay.ps.map((p) => p.y);
    const drawnBefore = h.surface.calls.length;
    h.hide(true);
    h.tick(5000);
    expect(h.overlay.ps.map((p) => p.y)).toEqual(before);
    expect(h.surface.calls.length).toBe(drawnBefore);
    h.hide(false);
    h.overlay.shown();
    h.tick(5016);
    // One 16 ms step, not five seconds' worth (capped at 50 ms anyway).
    h.overlay.ps.forEach((p, i) => {
      if (p.y > before[i]) expect(p.y - before[i]).toBeLessThanOrEqual(48 * 0.05 + 1e-9);
    });
  });

  it('a stalled frame moves particles by at most 50 ms worth', () => {
    const h = harness();
    h.overlay.set('snow', winter, '', false);
    const before = h.overlay.ps.map((p) => ({ ...p }));
    h.tick(10_000);
    h.overlay.ps.forEach((p, i) => {
      if (p.ph > before[i].ph) expect(p.ph - before[i].ph).toBeCloseTo(0.05);
    });
  });

  it('a rising sun glint that leaves at the top comes back at the bottom; the count stays', () => {
    const h = harness();
    h.overlay.set('sunbeams', winter, '', false);
    expect(h.overlay.ps).toHaveLength(14);
    h.overlay.ps[0].y = -39.9;
    h.overlay.ps[0].vy = -40;
    h.tick(16);
    expect(h.overlay.ps).toHaveLength(14);
    expect(h.overlay.ps[0].y).toBe(720 + 20);
    expect(h.surface.calls.filter((c) => c.op === 'drawImage')).toHaveLength(13);
  });

  it('resizing changes the surface but keeps the particles', () => {
    const h = harness();
    h.overlay.set('snow', winter, '', false);
    const ps = h.overlay.ps;
    h.overlay.resize();
    expect(h.overlay.ps).toBe(ps);
  });
});
