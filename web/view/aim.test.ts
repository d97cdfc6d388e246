import { describe, expect, it } from 'vitest';
import { AIM_MAX, AIM_MIN, aimToward } from './aim';
import { flyOut, level, rig, shootAt, toward } from './test-kit';

describe('aim from the pointer', () => {
  it.each([
    ['straight up', 0, -100, -Math.PI / 2],
    ['up and to the left', -100, -100, (-3 * Math.PI) / 4],
    ['just above the right horizontal', 100, -5, AIM_MAX],
    ['level on the right', 100, 0, -0.12],
    ['level on the left', -100, 0, -Math.PI + 0.12],
    ['below on the right', 100, 40, -0.12],
    ['below on the left', -100, 40, -Math.PI + 0.12],
    ['straight below', 0, 100, -0.12],
    ['just below the left horizontal', -100, 0.001, AIM_MIN],
  ])('%s', (_, dx, dy, aim) => {
    expect(aimToward(dx, dy)).toBeCloseTo(aim, 12);
  });
});

describe('pointer input', () => {
  const single = () => level(['.....0.....'], { colors: 4 });

  it('a tap on the shooter swaps loaded and next with the ui sound, and its release fires nothing', () => {
    const r = rig(single());
    const { view } = r;
    view.board.cur = 1;
    view.board.next = 2;
    const x = view.shooterX + 1.5 * view.R;
    view.pointer('down', x, view.shooterY);
    view.pointer('up', view.shooterX, view.shooterY - 300);
    expect([view.board.cur, view.board.next]).toEqual([2, 1]);
    expect(r.sounds).toEqual([['ui', undefined]]);
    expect(view.fly).toBeNull();
    expect(view.moves).toBe(20);
  });

  it('a release at or below one radius above the shooter keeps the aim and fires nothing', () => {
    const { view, sounds } = rig(single());
    const [x, y] = toward(view, -2.2);
    view.pointer('down', x, y);
    view.pointer('move', view.shooterX + 100, view.shooterY - view.R);
    view.pointer('up', view.shooterX + 100, view.shooterY - view.R);
    expect(view.aim).toBeCloseTo(Math.atan2(-view.R, 100), 12);
    expect(view.fly).toBeNull();
    expect(sounds).toEqual([]);
    expect(view.aiming).toBe(false);
  });

  it('a move without a press changes nothing; a drag follows the pointer and fires where it is let go', () => {
    const { view, sounds } = rig(single());
    view.pointer('move', ...toward(view, -0.5));
    expect(view.aim).toBe(-Math.PI / 2);
    view.pointer('down', ...toward(view, -0.5));
    view.pointer('move', ...toward(view, -2.0));
    expect(view.aim).toBeCloseTo(-2.0, 9);
    view.pointer('up', ...toward(view, -1.0));
    expect(view.aim).toBeCloseTo(-1.0, 9);
    expect(view.fly).not.toBeNull();
    expect(sounds).toEqual([['swap', undefined]]);
  });

  it('a cancelled press ends the aim: hovering afterwards moves nothing and a release fires nothing', () => {
    const { view, sounds } = rig(single());
    view.pointer('down', ...toward(view, -0.5));
    view.pointer('move', ...toward(view, -2.0));
    view.pointer('cancel', ...toward(view, -2.0));
    expect(view.aiming).toBe(false);
    view.pointer('move', ...toward(view, -1.0));
    expect(view.aim).toBeCloseTo(-2.0, 9);
    view.pointer('up', ...toward(view, -1.0));
    expect(view.fly).toBeNull();
    expect(sounds).toEqual([]);
  });

  it('ignores every event while a shot flies, after the last shot and after a win, silently', () => {
    const flying = rig(single());
    shootAt(flying.view, -Math.PI / 2);
    flying.sounds.length = 0;
    flying.view.pointer('down', flying.view.shooterX, flying.view.shooterY);
    shootAt(flying.view, -1);
    expect(flying.sounds).toEqual([]);
    expect(flying.view.moves).toBe(19);

    const spent = rig(level(['.....0.....'], { moves: 0 }));
    spent.view.pointer('down', spent.view.shooterX, spent.view.shooterY);
    shootAt(spent.view, -1);
    expect(spent.sounds).toEqual([]);
    expect(spent.view.fly).toBeNull();

    const won = rig(level(['.....0.....'], { goals: [{ kind: 'clear', need: 0, have: 0 }] }));
    shootAt(won.view, -1);
    expect(won.view.fly).toBeNull();
    expect(won.sounds).toEqual([]);
    flyOut(won.view);
  });
});
