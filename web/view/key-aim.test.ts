import { describe, expect, it } from 'vitest';
import { AIM_MAX, AIM_MIN } from './aim';
import { FINE_STEP, heldDirection, nudgeAim, steerAim, TURN_SPEED } from './key-aim';
import { RecordingSurface, flyOut, level, rig } from './test-kit';

const UP = -Math.PI / 2;

describe('aim from held keys', () => {
  it.each([
    ['a whole held sweep takes 1.2 s', AIM_MIN, 1, false, 1.2, AIM_MAX],
    ['half of it reaches straight up', AIM_MIN, 1, false, 0.6, UP],
    ['left turns the other way', AIM_MAX, -1, false, 0.6, UP],
    ['held with the fine modifier, time alone turns nothing', UP, 1, true, 1, UP],
    ['the aim stops at the right limit', UP, 1, false, 5, AIM_MAX],
    ['and at the left one', UP, -1, false, 5, AIM_MIN],
    ['nothing held, nothing turns', UP, 0, false, 1, UP],
    ['no time, no turn', UP, 1, false, 0, UP],
  ] as const)('%s', (_, from, direction, fine, dt, to) => {
    expect(steerAim(from, { direction, fine }, dt)).toBeCloseTo(to, 9);
  });

  it.each([
    ['a fine press turns half a degree', UP, 1, UP + FINE_STEP],
    ['to the left too', UP, -1, UP - FINE_STEP],
    ['and stops at the limit', AIM_MAX - FINE_STEP / 2, 1, AIM_MAX],
  ] as const)('%s', (_, from, direction, to) => {
    expect(nudgeAim(from, direction)).toBeCloseTo(to, 9);
  });

  it('is the same in many small frames as in one long one', () => {
    let aim = AIM_MIN;
    for (let i = 0; i < 36; i++) aim = steerAim(aim, { direction: 1, fine: false }, 1 / 60);
    expect(aim).toBeCloseTo(steerAim(AIM_MIN, { direction: 1, fine: false }, 0.6), 9);
  });

  it.each([
    [false, false, 0],
    [true, false, -1],
    [false, true, 1],
    [true, true, 0],
  ] as const)('left %s and right %s held turn %i', (left, right, direction) => {
    expect(heldDirection(left, right)).toBe(direction);
  });
});

describe('keyboard play in the view', () => {
  const single = () => level(['.....0.....'], { colors: 4 });
  const frame = (r: ReturnType<typeof rig>, dt: number) => r.view.frame(new RecordingSurface().asContext(), dt);

  it('starts straight up and turns only in frames, and not while a shot flies', () => {
    const r = rig(single());
    expect(r.view.aim).toBe(UP);
    r.view.steer(1, false);
    expect(r.view.aim).toBe(UP);
    frame(r, 0.1);
    expect(r.view.aim).toBeCloseTo(UP + 0.1 * TURN_SPEED, 9);
    r.view.steer(0, false);
    r.view.shoot();
    expect(r.view.fly).not.toBeNull();
    const flying = r.view.aim;
    r.view.steer(-1, false);
    frame(r, 0.01);
    expect(r.view.aim).toBe(flying);
  });

  it('fires like a pointer release: once per shot, not while flying, not without shots or after a win', () => {
    const r = rig(single());
    r.view.shoot();
    expect(r.sounds).toEqual([['swap', undefined]]);
    r.view.shoot();
    expect(r.sounds).toHaveLength(1);
    flyOut(r.view);
    expect(r.view.moves).toBe(19);

    for (const ended of [
      rig(level(['.....0.....'], { moves: 0 })),
      rig(level(['.....0.....'], { goals: [{ kind: 'clear', need: 0, have: 0 }] })),
    ]) {
      ended.view.shoot();
      ended.view.swap();
      expect(ended.view.fly).toBeNull();
      expect(ended.sounds).toEqual([]);
    }
  });

  it('carries an armed booster with the shot, as a pointer shot does', () => {
    const r = rig(single());
    r.view.boost('bomb');
    r.view.shoot();
    expect(r.used).toEqual(['bomb']);
    expect(r.view.fly?.res.special).toBe('bomb');
  });

  it('swaps the loaded and next bubbles with the ui sound', () => {
    const r = rig(single());
    r.view.board.cur = 1;
    r.view.board.next = 2;
    r.view.swap();
    expect([r.view.board.cur, r.view.board.next]).toEqual([2, 1]);
    expect(r.sounds).toEqual([['ui', undefined]]);
  });
});
