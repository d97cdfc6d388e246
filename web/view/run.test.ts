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

  it('watched shot by shot, or with a skip part-way, ends on the board the player left', () => {
    const lv = dailyLevel('2026-12-16', 'teen');
    const played = rig(lv);
    [-1.2, -2.1, -1.57, -0.5, -2.8, -1.0, -1.9].forEach((angle, i) => {
      if (i === 1 || i === 5) played.view.swap();
      if (i === 2) played.view.boost('bomb');
      if (i === 4) played.view.boost('rainbow');
      shootAt(played.view, angle);
      flyOut(played.view);
    });
    const run = [...played.view.run];

    // Where the skip comes, and the boosters fired with their flight before it (bomb 3rd, rainbow 5th).
    const cases: [number, string[]][] = [[run.length, ['bomb', 'rainbow']], [4, ['bomb']], [0, []]];
    for (const [skipAt, usedInFlight] of cases) {
      const watched = rig(lv);
      run.slice(0, skipAt).forEach((shot) => {
        watched.view.prepareShot(shot);
        // The guide points along the recorded direction while the shot waits to fire.
        expect(watched.view.aim).toBeCloseTo(Math.atan2(shot.dy, shot.dx), 12);
        expect(watched.view.boostOn).toBe(shot.boost);
        expect(watched.view.fireRecorded(shot)).toBe(true);
        flyOut(watched.view);
      });
      expect(watched.view.skipRecorded(run.slice(skipAt))).toBe(true);
      expect(watched.view.busy()).toBe(false);
      expect(watched.view.board.g).toEqual(played.view.board.g);
      expect(watched.view.cellsText()).toBe(played.view.cellsText());
      expect([watched.view.score, watched.view.moves]).toEqual([played.view.score, played.view.moves]);
      expect(watched.used).toEqual(usedInFlight);
    }
  });

  it('a recorded shot the board cannot place is refused, and the skip says so', () => {
    const lv = dailyLevel('2026-12-16', 'teen');
    const watched = rig(lv);
    // Straight along the floor: no bubble to stick to.
    const flat = { dx: 1, dy: 0, swaps: 0, boost: '' };
    expect(watched.view.fireRecorded(flat)).toBe(false);
    expect(watched.view.skipRecorded([flat])).toBe(false);
  });
});
