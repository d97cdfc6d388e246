import { describe, expect, it } from 'vitest';
import { AIM_MAX, AIM_MIN } from './aim';
import {
  FINE_STEP,
  HOLD_DELAY,
  RAMP_SECONDS,
  START_SPEED,
  TAP_STEP,
  TURN_SPEED,
  heldDirection,
  holdSpeed,
  holdTurn,
  nudgeAim,
  pressAim,
  steerAim,
} from './key-aim';
import { RecordingSurface, flyOut, level, rig } from './test-kit';

const UP = -Math.PI / 2;

describe('aim from turn keys', () => {
  const hold = (from: number, direction: -1 | 0 | 1, fine: boolean, seconds: number, fps: number) => {
    const steer = { direction, fine, held: 0 };
    let aim = from;
    const frames = Math.round(seconds * fps);
    for (let i = 0; i < frames; i++) aim = steerAim(aim, steer, 1 / fps);
    return aim;
  };

  it('a hold turns nothing by itself during the pause, then sets off slowly and reaches full speed', () => {
    expect(holdTurn(HOLD_DELAY)).toBe(0);
    expect(holdSpeed(HOLD_DELAY + 1e-9)).toBeCloseTo(START_SPEED, 6);
    expect(holdSpeed(HOLD_DELAY + RAMP_SECONDS)).toBeCloseTo(TURN_SPEED, 9);
    // The speed only ever rises, and the turned angle is the speed's integral.
    let last = 0;
    for (let t = HOLD_DELAY + 0.005; t < HOLD_DELAY + RAMP_SECONDS + 0.2; t += 0.01) {
      expect(holdSpeed(t)).toBeGreaterThanOrEqual(last);
      last = holdSpeed(t);
      const h = 1e-5;
      expect((holdTurn(t + h) - holdTurn(t - h)) / (2 * h)).toBeCloseTo(holdSpeed(t), 3);
    }
  });

  it.each([30, 60, 120, 150])('a hold turns the same at %i frames a second', (fps) => {
    for (const seconds of [0.2, 0.5, 0.9, 1.4]) {
      expect(hold(AIM_MIN, 1, false, seconds, fps)).toBeCloseTo(AIM_MIN + holdTurn(seconds), 9);
    }
    // Held long enough it sweeps to the limit and stops there.
    expect(hold(AIM_MIN, 1, false, 3, fps)).toBe(AIM_MAX);
    expect(hold(AIM_MAX, -1, false, 3, fps)).toBe(AIM_MIN);
  });

  it.each([
    ['held with the fine modifier, time alone turns nothing', UP, 1, true, 1, UP],
    ['nothing held, nothing turns', UP, 0, false, 1, UP],
  ] as const)('%s', (_, from, direction, fine, seconds, to) => {
    expect(hold(from, direction, fine, seconds, 60)).toBe(to);
  });

  it.each([
    ['a tap turns two degrees', UP, 1, false, UP + TAP_STEP],
    ['to the left too', UP, -1, false, UP - TAP_STEP],
    ['a fine press turns half a degree', UP, 1, true, UP + FINE_STEP],
    ['and stops at the limit', AIM_MAX - FINE_STEP / 2, 1, true, AIM_MAX],
  ] as const)('%s', (_, from, direction, fine, to) => {
    expect(pressAim(from, direction, fine)).toBeCloseTo(to, 9);
  });

  it('fine presses are the same as nudges', () => {
    expect(nudgeAim(UP, 1)).toBe(pressAim(UP, 1, true));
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

  it.each([30, 120])('at %i frames a second: taps turn one step each, a hold turns by its time, nothing while a shot flies', (fps) => {
    const r = rig(single());
    const frames = (seconds: number) => {
      for (let i = 0; i < Math.round(seconds * fps); i++) frame(r, 1 / fps);
    };
    expect(r.view.aim).toBe(UP);
    // A tap: down and up within one frame still turns one step, at once.
    r.view.steer(1, false);
    expect(r.view.aim).toBeCloseTo(UP + TAP_STEP, 9);
    r.view.steer(0, false);
    frames(0.5);
    r.view.steer(1, false);
    frames(0.1);
    r.view.steer(0, false);
    expect(r.view.aim).toBeCloseTo(UP + 2 * TAP_STEP, 9);
    // Repeats of a held key (the same direction again) add nothing.
    r.view.steer(-1, false);
    r.view.steer(-1, false);
    frames(0.2);
    expect(r.view.aim).toBeCloseTo(UP + TAP_STEP, 9);
    // Held on past the pause it turns by the time held, whatever the frame rate.
    frames(0.8);
    expect(r.view.aim).toBeCloseTo(UP + TAP_STEP - holdTurn(1), 9);
    // Shift pressed while held stops the turn; let go of it, the hold starts afresh without a step.
    const before = r.view.aim;
    r.view.steer(-1, true);
    frames(0.5);
    expect(r.view.aim).toBe(before);
    r.view.steer(-1, false);
    expect(r.view.aim).toBe(before);
    frames(0.2);
    expect(r.view.aim).toBe(before);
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
