import { describe, expect, it } from 'vitest';
import { computeLayout } from './layout';
import { level, rig } from './test-kit';

describe('layout', () => {
  it.each([
    // W, H, R, ox, oy: a common laptop window is limited by height, a wide screen by the 540 px field.
    { W: 1100, H: 800, R: 17.0402, ox: 362.557, oy: 142 },
    { W: 1920, H: 1080, R: 540 / 22, ox: 690, oy: 142 },
    { W: 360, H: 520, R: 8.5504, ox: 85.945, oy: 142 },
  ])('a $W × $H window gives R $R and origin ($ox, $oy)', ({ W, H, R, ox, oy }) => {
    const l = computeLayout(W, H, 1, 134, 84);
    expect(l.R).toBeCloseTo(R, 3);
    expect(l.ox).toBeCloseTo(ox, 3);
    expect(l.oy).toBe(oy);
  });

  it('puts the shooter centre at about (550, 639) in a 1100 × 800 window', () => {
    const { view } = rig(level([]));
    expect(view.shooterX).toBeCloseTo(550, 6);
    expect(view.shooterY).toBeCloseTo(639.25, 2);
  });

  it('recomputes the radius and origin on every resize', () => {
    const { view } = rig(level([]));
    view.layout(1920, 1080, 2, 134, 84);
    expect(view.R).toBeCloseTo(540 / 22, 9);
    expect(view.ox).toBeCloseTo(690, 9);
    expect(view.dpr).toBe(2);
    expect(view.sx(22)).toBeCloseTo(1230, 9);
  });
});
