import { describe, expect, it } from 'vitest';
import { RecordingSurface, flyOut, level, rig, shootAt } from './test-kit';

const lone = () => level(['.....0.....']);

describe('boosters', () => {
  it.each([
    { presses: ['bomb'], answers: ['armed'], on: 'bomb' },
    { presses: ['bomb', 'bomb'], answers: ['armed', 'off'], on: '' },
    { presses: ['rainbow', 'bomb'], answers: ['armed', 'armed'], on: 'bomb' },
    { presses: ['rainbow', 'bomb', 'rainbow'], answers: ['armed', 'armed', 'armed'], on: 'rainbow' },
    { presses: ['rainbow', 'swap'], answers: ['armed', undefined], on: 'rainbow' },
    { presses: ['', 'swap'], answers: [undefined, undefined], on: '' },
  ])('pressing $presses answers $answers and leaves "$on" armed', ({ presses, answers, on }) => {
    const { view, used } = rig(lone());
    expect(presses.map((id) => view.boost(id))).toEqual(answers);
    expect(view.boostOn).toBe(on);
    expect(used).toEqual([]);
  });

  it('goes with the next shot: only the fired booster is counted, and the shooter is plain again', () => {
    const r = rig(level(['.....0.....', '0000.0.0000']));
    r.view.boost('bomb');
    r.view.boost('rainbow');
    shootAt(r.view, -Math.PI / 2);
    expect(r.used).toEqual(['rainbow']);
    expect(r.view.boostOn).toBe('');
    expect(r.view.board.special).toBe('');
    expect(r.view.fly!.res.special).toBe('rainbow');
    // A rainbow shot flies as the turning orb.
    const surface = new RecordingSurface();
    r.view.frame(surface.asContext(), 0.02);
    const orbs = surface.discs().filter((d) => (d.fill as { kind?: string }).kind === 'conic');
    expect(orbs).toHaveLength(1);
    expect(orbs[0].y).toBeLessThan(r.view.shooterY);
  });

  it('is off by the time the host hears of its use, so the redrawn display shows it off', () => {
    const r = rig(level(['.....0.....', '0000.0.0000']));
    const seen: string[] = [];
    r.hooks.boostUsed = (id) => seen.push(`${id}:${r.view.boostOn || 'off'}`);
    r.view.boost('bomb');
    shootAt(r.view, -Math.PI / 2);
    expect(seen).toEqual(['bomb:off']);
  });

  it('a refused shot spends nothing and keeps the booster armed for the next accepted shot', () => {
    const r = rig(lone());
    r.view.boost('bomb');
    const shoot = r.view.board.shootDirection.bind(r.view.board);
    r.view.board.shootDirection = () => null;
    shootAt(r.view, -1.2);
    expect(r.view.fly).toBeNull();
    expect(r.sounds).toEqual([]);
    expect(r.used).toEqual([]);
    expect(r.view.board.special).toBe('');
    expect(r.view.boostOn).toBe('bomb');
    // The shooter still shows the bomb it carries.
    const surface = new RecordingSurface();
    r.view.frame(surface.asContext(), 0.01);
    expect(surface.ops('fillText').map((c) => c.args[0])).toContain('💣');

    r.view.board.shootDirection = shoot;
    shootAt(r.view, -Math.PI / 2);
    flyOut(r.view);
    expect(r.used).toEqual(['bomb']);
    expect(r.view.boostOn).toBe('');
    expect(r.sounds.filter(([name]) => name !== 'ice')).toEqual([
      ['swap', undefined],
      ['pop', 1],
      ['bomb', undefined],
    ]);
  });
});

describe('end-of-level bonus', () => {
  it.each([
    { moves: 4, word: '+600', wait: 900 },
    { moves: 9, word: '+1,350', wait: 900 },
    { moves: 0, word: null, wait: 200 },
  ])('with $moves shots left shows $word and calls back after $wait ms', ({ moves, word, wait }) => {
    const r = rig(level(['.....0.....'], { moves }));
    const calls: number[] = [];
    r.view.bonus((points) => calls.push(points));
    expect(r.view.moves).toBe(0);
    expect(r.view.score).toBe(moves * 150);
    expect(r.view.words.map((w) => [w.text, w.big])).toEqual(word ? [[word, true]] : []);
    r.timers.advance(wait - 1);
    expect(calls).toEqual([]);
    r.timers.advance(1);
    expect(calls).toEqual([moves * 150]);
  });
});
