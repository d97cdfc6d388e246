import { describe, expect, it } from 'vitest';
import { Board, dailyLevel } from '../rules';
import { flyOut, rig, shootAt } from './test-kit';

describe('the recorded run', () => {
  it('replays on a fresh board to the same board, score and colours, swaps and boosters included', () => {
    const lv = dailyLevel('2026-12-16', 'teen');
    const r = rig(lv);
    const angles = [-1.2, -2.1, -1.57, -0.5, -2.8, -1.0];
    angles.forEach((angle, i) => {
      if (i === 1) r.view.swap();
      if (i === 3) {
        r.view.swap();
        r.view.swap();
        r.view.swap();
      }
      if (i === 2) r.view.boost('bomb');
      if (i === 4) r.view.boost('rainbow');
      shootAt(r.view, angle);
      flyOut(r.view);
    });
    const run = r.view.run;
    expect(run.map((s) => [s.swaps, s.boost])).toEqual([
      [0, ''], [1, ''], [0, 'bomb'], [3, ''], [0, 'rainbow'], [0, ''],
    ]);

    const replay = new Board(lv);
    for (const shot of run) {
      for (let i = 0; i < shot.swaps; i++) replay.swap();
      if (shot.boost) replay.special = shot.boost as 'bomb' | 'rainbow';
      expect(replay.shootDirection({ x: shot.dx, y: shot.dy })).not.toBeNull();
    }
    expect(replay.g).toEqual(r.view.board.g);
    expect(replay.score).toBe(r.view.board.score);
    expect([replay.cur, replay.next]).toEqual([r.view.board.cur, r.view.board.next]);
  });
});
