import { describe, expect, it } from 'vitest';
import { FakeCanvas, RecordingSurface, level, rig, shootAt } from './test-kit';
import { SYMBOL_SHAPES, shapeOf } from './symbols';

type Rig = ReturnType<typeof rig>;

/** One frame as the player sees it, the cached layers it copies included. */
function shown(r: Rig, dt = 0.016): RecordingSurface {
  const surface = new RecordingSurface();
  r.view.frame(surface.asContext(), dt);
  return surface.shown();
}

/** Symbols are the only pure white fills of a frame. */
const symbolFills = (s: RecordingSurface) => s.ops('fill').filter((c) => c.fill === '#ffffff');

/** Sprite copies whose picture carries a symbol drawn into it. */
const markedCopies = (s: RecordingSurface) =>
  s.ops('drawImage').filter((c) => {
    const src = c.args[0];
    return src instanceof FakeCanvas && src.surface.ops('fill').some((f) => f.fill === '#ffffff');
  });

describe('colour symbols', () => {
  it('give each of the six colours its own shape, none of them a star', () => {
    const shapes = [0, 1, 2, 3, 4, 5].map(shapeOf);
    expect(new Set(shapes).size).toBe(6);
    expect(SYMBOL_SHAPES).not.toContain('star');
  });

  it('are drawn on the board, the loaded and the next bubble and the flying shot only while the setting is on', () => {
    const r = rig(level(['....01.....']));
    let on = false;
    r.hooks.symbols = () => on;
    expect(symbolFills(shown(r))).toHaveLength(0);
    on = true;
    // Two on the board, the loaded bubble and the next one.
    expect(symbolFills(shown(r))).toHaveLength(4);
    shootAt(r.view, -1.3);
    expect(r.view.fly).not.toBeNull();
    // In flight the shooter is empty: the board's bubbles, the next one and the shot.
    expect(symbolFills(shown(r))).toHaveLength(4);
    on = false;
    expect(symbolFills(shown(r))).toHaveLength(0);
  });

  it('go into the bubble sprites, and the cached board is redrawn when the setting changes', () => {
    const r = rig(level(['....01.....']));
    r.pictures.forEach((p) => p.load());
    let on = false;
    r.hooks.symbols = () => on;
    expect(markedCopies(shown(r))).toHaveLength(0);
    on = true;
    // Two on the board (from the redrawn board layer), the loaded and the next bubble.
    expect(markedCopies(shown(r))).toHaveLength(4);
    // Made once: further frames copy the same marked sprites.
    const made = r.canvases.length;
    shown(r);
    expect(r.canvases.length).toBe(made);
    on = false;
    expect(markedCopies(shown(r))).toHaveLength(0);
  });
});
