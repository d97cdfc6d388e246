import { describe, expect, it } from 'vitest';
import { FakeCanvas, FakePicture, RecordingSurface, flyOut, level, rig, shootAt } from './test-kit';

type Rig = ReturnType<typeof rig>;

/** A rig whose shot straight up pops three bubbles, with loaded sparkle pictures. */
function popping(effects = true): Rig & { glow: FakePicture; spark: FakePicture } {
  const r = rig(level(['....00.....', '...000.....']));
  const glow = new FakePicture('./art/fx0.webp');
  const spark = new FakePicture('./art/fx1.webp');
  glow.load();
  spark.load();
  r.hooks.sparkles = { glow: glow as unknown as HTMLImageElement, spark: spark as unknown as HTMLImageElement };
  r.hooks.effects = () => effects;
  r.view.board.cur = 0;
  return Object.assign(r, { glow, spark });
}

/** Copies of a tinted picture: a surface made from `picture` and filled with a colour over it. */
function tintedCopies(s: RecordingSurface, picture: FakePicture) {
  return s.ops('drawImage').filter((c) => {
    const src = c.args[0];
    return src instanceof FakeCanvas && src.surface.ops('drawImage').some((d) => d.args[0] === picture);
  });
}

const tintOf = (copy: { args: unknown[] }) =>
  (copy.args[0] as FakeCanvas).surface.ops('fillRect').map((f) => f.fill).pop();

describe('sparkle looks', () => {
  it('a pop lights a glow behind each popping bubble and throws twinkles, all in the look glow colour', () => {
    const r = popping();
    r.look.glow = '#ff3399';
    shootAt(r.view, -Math.PI / 2);
    const popped = r.view.fly!.res.popped.length;
    expect(popped).toBeGreaterThanOrEqual(3);
    flyOut(r.view);

    const frame = new RecordingSurface();
    r.view.frame(frame.asContext(), 0.02);
    const glows = tintedCopies(frame, r.glow);
    const twinkles = tintedCopies(frame, r.spark);
    expect(glows).toHaveLength(popped);
    expect(twinkles).toHaveLength(3 * popped);
    expect(new Set([...glows, ...twinkles].map(tintOf))).toEqual(new Set(['#ff3399']));

    // Each glow lies behind its bubble: drawn before the popping bubble at the same point.
    const first = glows[0];
    const size = first.args[3] as number;
    const cx = (first.args[1] as number) + size / 2;
    const cy = (first.args[2] as number) + size / 2;
    const bubbleAt = frame.calls.findIndex((c) => c.op === 'arc' && Math.abs((c.args[0] as number) - cx) < 1e-6 && Math.abs((c.args[1] as number) - cy) < 1e-6);
    expect(bubbleAt).toBeGreaterThan(frame.calls.indexOf(first));
    expect(size).toBeGreaterThan(2 * r.view.R);
  });

  it('tints once per colour: later frames copy, a new sparkle look tints again', () => {
    const r = popping();
    r.look.glow = '#ff3399';
    shootAt(r.view, -Math.PI / 2);
    flyOut(r.view);
    r.view.frame(new RecordingSurface().asContext(), 0.01);
    const made = r.canvases.length;
    const tints = () => r.canvases.flatMap((c) => c.surface.ops('fillRect'));
    const before = tints().length;
    r.view.frame(new RecordingSurface().asContext(), 0.01);
    expect(r.canvases.length).toBe(made);
    expect(tints()).toHaveLength(before);

    r.look.glow = '#33ddff';
    const frame = new RecordingSurface();
    r.view.frame(frame.asContext(), 0.01);
    expect(tintedCopies(frame, r.spark).map(tintOf)).toContain('#33ddff');
    expect(r.canvases.length).toBe(made);
  });

  it('stay off when effects are off or motion is reduced, and the plain sparks still fly', () => {
    const r = popping(false);
    shootAt(r.view, -Math.PI / 2);
    flyOut(r.view);
    const frame = new RecordingSurface();
    r.view.frame(frame.asContext(), 0.02);
    expect(tintedCopies(frame, r.glow)).toHaveLength(0);
    expect(tintedCopies(frame, r.spark)).toHaveLength(0);
    expect(frame.ops('fillRect').length).toBeGreaterThan(0);
  });
});
