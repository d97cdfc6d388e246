import { describe, expect, it } from 'vitest';
import { landingCues, popLevel } from './landing';
import { RecordingSurface, flyOut, level, rig, shootAt } from './test-kit';

describe('what a landing sounds and says', () => {
  it.each([
    [1, 1],
    [2, 1],
    [3, 2],
    [4, 2],
    [14, 7],
    [15, 8],
    [19, 8],
  ])('%i popped plays pop at level %i', (popped, n) => {
    expect(popLevel(popped)).toBe(n);
  });

  it.each([
    // popped, dropped, special, pressed → sounds now, sound later, words
    { p: 0, d: 0, s: '', pressed: false, now: ['swap'], later: null, words: [] },
    { p: 0, d: 0, s: '', pressed: true, now: ['swap', 'nope'], later: null, words: ['Watch out!'] },
    { p: 3, d: 0, s: '', pressed: false, now: ['pop 2'], later: null, words: [] },
    { p: 4, d: 2, s: '', pressed: false, now: ['pop 2'], later: 'make', words: [] },
    { p: 5, d: 2, s: '', pressed: false, now: ['pop 3'], later: 'make', words: ['Great!'] },
    { p: 6, d: 5, s: '', pressed: false, now: ['pop 3'], later: 'make', words: ['Great!'] },
    { p: 6, d: 6, s: '', pressed: false, now: ['pop 3'], later: 'make', words: ['Amazing! (big)'] },
    { p: 12, d: 0, s: '', pressed: false, now: ['pop 6'], later: null, words: ['Amazing! (big)'] },
    { p: 1, d: 0, s: 'bomb', pressed: false, now: ['pop 1', 'bomb'], later: null, words: [] },
    { p: 19, d: 3, s: 'bomb', pressed: false, now: ['pop 8', 'bomb'], later: 'make', words: ['Amazing! (big)'] },
    { p: 3, d: 0, s: 'rainbow', pressed: false, now: ['pop 2'], later: null, words: [] },
  ])('$p popped, $d dropped, special "$s", pressed $pressed', ({ p, d, s, pressed, now, later, words }) => {
    const cues = landingCues(p, d, s, pressed);
    expect(cues.now.map((c) => (c.n === undefined ? c.name : `${c.name} ${c.n}`))).toEqual(now);
    expect(cues.later?.name ?? null).toBe(later);
    expect(cues.words.map((w) => (w.big ? `${w.text} (big)` : w.text))).toEqual(words);
  });
});

// Straight up with colour 0 pops four bubbles; the 1 and the 2 hanging off them fall.
const cluster = () => level(['.....0.....', '...100.....', '...2.......']);

describe('a landing in the view', () => {
  it('plays pop, starts pops with sparks and drops, and plays make 250 ms later', () => {
    const r = rig(cluster());
    r.view.board.cur = 0;
    shootAt(r.view, -Math.PI / 2);
    flyOut(r.view);
    expect(r.changed).toBe(1);
    expect(r.sounds.filter(([name]) => name !== 'ice')).toEqual([
      ['swap', undefined],
      ['pop', 2],
    ]);
    expect(r.view.fx.map((e) => e.kind)).toEqual(['pop', 'pop', 'pop', 'pop', 'drop', 'drop']);
    expect(r.view.sparks).toHaveLength(20);
    expect(new Set(r.view.sparks.map((s) => s.col))).toEqual(new Set([r.hooks.colors[0]]));
    r.timers.advance(249);
    expect(r.sounds.map(([name]) => name)).not.toContain('make');
    r.timers.advance(1);
    expect(r.sounds[r.sounds.length - 1]).toEqual(['make', undefined]);
  });

  it('places effects from the layout at the landing and keeps them there across a resize', () => {
    const r = rig(cluster());
    r.view.board.cur = 0;
    shootAt(r.view, -Math.PI / 2);
    flyOut(r.view);
    const pop = r.view.fx[0];
    const origin = r.view.board.pos(2, 5);
    expect([pop.x, pop.y]).toEqual([r.view.sx(origin.x), r.view.sy(origin.y)]);
    const before = r.view.fx.filter((e) => e.kind === 'pop').map((e) => [e.x, e.y]);
    r.view.layout(1920, 1080, 2, 134, 84);
    const surface = new RecordingSurface();
    r.view.frame(surface.asContext(), 0.01);
    expect(r.view.fx.filter((e) => e.kind === 'pop').map((e) => [e.x, e.y])).toEqual(before);
    expect(surface.discs().some((d) => d.x === before[0][0] && d.y === before[0][1])).toBe(true);
  });

  it.each([
    // Window height, and when the falling bubbles stop keeping the view busy.
    { H: 800, from: 0.95, to: 1.1, why: 'they leave the bottom of the window' },
    { H: 5000, from: 1.2, to: 1.2 + 1 / 60, why: 'they have fallen for 1.2 s' },
  ])('in a window $H high the view is busy until $why', ({ H, from, to }) => {
    const r = rig(cluster());
    r.view.layout(1100, H, 1, 134, 84);
    r.view.board.cur = 0;
    shootAt(r.view, -Math.PI / 2);
    expect(r.view.busy()).toBe(true);
    const surface = new RecordingSurface().asContext();
    const dt = 1 / 60;
    while (r.view.fly) r.view.frame(surface, dt);
    let since = dt;
    while (r.view.busy() && since < 5) {
      r.view.frame(surface, dt);
      since += dt;
    }
    expect(since).toBeGreaterThanOrEqual(from - 1e-9);
    expect(since).toBeLessThanOrEqual(to + 1e-9);
  });
});
