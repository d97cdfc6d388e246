import { describe, expect, it } from 'vitest';
import { drawMotif, MOTIFS, starPath } from './motifs';
import { drawSwatch, GOLD_RIM } from './swatch';
import { paints, recordingSurface } from './test-surface';

const P = { base: '#5b8fd6', deep: '#1c2f5c', light: '#e8f4ff', accent: '#9fd8ff', glow: '#ffffff' };

describe('motif painter', () => {
  it.each(MOTIFS)('%s puts paint down and leaves the surface as it found it', (name) => {
    const { ctx, calls, state } = recordingSurface();
    drawMotif(ctx, name, 24, 24, 20, '#aaaaaa', '#bbbbbb');
    expect(paints(calls).length).toBeGreaterThan(0);
    expect(calls[0].op).toBe('save');
    expect(calls.at(-1)?.op).toBe('restore');
    expect(state.globalAlpha).toBe(1);
  });

  it('draws nothing for a name outside the table', () => {
    const { ctx, calls } = recordingSurface();
    drawMotif(ctx, 'dragon', 0, 0, 20, '#fff');
    expect(calls).toEqual([]);
  });

  it('uses the second colour where the emblem has one, and the first for both by default', () => {
    const two = recordingSurface();
    drawMotif(two.ctx, 'star', 0, 0, 20, '#aaaaaa', '#bbbbbb');
    expect(paints(two.calls).map((c) => c.fill)).toEqual(['#aaaaaa', '#bbbbbb']);
    const one = recordingSurface();
    drawMotif(one.ctx, 'star', 0, 0, 20, '#aaaaaa');
    expect(paints(one.calls).map((c) => c.fill)).toEqual(['#aaaaaa', '#aaaaaa']);
  });

  it('keeps thin strokes at least one pixel wide', () => {
    const { ctx, calls, state } = recordingSurface();
    let narrowest = Infinity;
    const stroke = ctx.stroke.bind(ctx);
    ctx.stroke = ((...a: []) => {
      narrowest = Math.min(narrowest, state.lineWidth);
      stroke(...a);
    }) as typeof ctx.stroke;
    drawMotif(ctx, 'snowflake', 0, 0, 3, '#fff');
    expect(paints(calls).length).toBeGreaterThan(0);
    expect(narrowest).toBe(1);
  });

  it('starts a star path straight up and alternates outer and inner points', () => {
    const { ctx, calls } = recordingSurface();
    starPath(ctx, 10, 10, 8);
    const points = calls.filter((c) => c.op === 'moveTo' || c.op === 'lineTo').map((c) => c.args as number[]);
    expect(points).toHaveLength(10);
    expect(points[0][0]).toBeCloseTo(10);
    expect(points[0][1]).toBeCloseTo(2);
    expect(Math.hypot(points[1][0] - 10, points[1][1] - 10)).toBeCloseTo(8 * 0.45);
  });
});

describe('swatch painter', () => {
  const rimStrokes = (style: string) => {
    const { ctx, calls } = recordingSurface();
    drawSwatch(ctx, 96, 96, P, 'snowflake', style);
    return calls.filter((c) => c.op === 'stroke' && c.stroke === GOLD_RIM);
  };

  it.each([
    ['deluxe', 1],
    ['supporter', 1],
    ['season', 0],
    ['night', 0],
    ['shop', 0],
  ])('a %s swatch has %i gold rim', (style, rims) => {
    expect(rimStrokes(style)).toHaveLength(rims);
  });

  it('lays six faint motifs under the big one in the light and accent colours', () => {
    const { ctx, calls } = recordingSurface();
    drawSwatch(ctx, 100, 100, P, 'star', 'season');
    const starFills = paints(calls).slice(1);
    expect(starFills.filter((c) => c.alpha === 0.18)).toHaveLength(12);
    expect(starFills.slice(-2).map((c) => [c.fill, c.alpha])).toEqual([
      [P.light, 1],
      [P.accent, 1],
    ]);
  });
});
