import { describe, expect, it } from 'vitest';
import { FakePicture, RecordingSurface, flyOut, level, rig, shootAt } from './test-kit';

const frame = (view: ReturnType<typeof rig>['view'], dt = 0.016) => {
  const surface = new RecordingSurface();
  view.frame(surface.asContext(), dt);
  return surface;
};
/** One frame as the player sees it, the cached layers it copies included. */
const shown = (view: ReturnType<typeof rig>['view'], dt = 0.016) => frame(view, dt).shown();

const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;

describe('bubbles', () => {
  it('are flat discs of the look colour until their picture loads, then sprites without any other action', () => {
    const r = rig(level(['.....1.....']));
    expect(r.pictures.map((p) => p.src)).toEqual([0, 1, 2, 3, 4, 5].map((n) => `./art/t${n}.webp`));
    const { view } = r;
    const cell = view.board.pos(0, 5);
    const [x, y] = [view.sx(cell.x), view.sy(cell.y)];
    const before = shown(view).discs().filter((d) => d.x === x && d.y === y);
    expect(before).toEqual([{ x, y, r: 0.98 * view.R, fill: r.hooks.colors[1], alpha: 1 }]);

    r.pictures[1].fail();
    expect(shown(view).discs().filter((d) => d.x === x && d.y === y)).toHaveLength(1);

    r.pictures[1].load();
    const after = shown(view);
    expect(after.discs().filter((d) => d.x === x && d.y === y)).toEqual([]);
    const d = 2 * view.R * 0.98;
    const copies = after
      .ops('drawImage')
      .filter((c) => near(c.args[1] as number, x - d / 2) && near(c.args[2] as number, y - d / 2));
    expect(copies).toHaveLength(1);
    expect(copies[0].args.slice(3)).toEqual([d, d]);
    const sprite = copies[0].args[0] as { width: number; surface: RecordingSurface };
    expect(sprite.width).toBe(Math.round(2 * view.R));
    expect(sprite.surface.ops('drawImage')[0].args).toEqual([r.pictures[1], 0, 0, sprite.width, sprite.width]);
  });

  it('scales each picture once per pixel size', () => {
    const r = rig(level(['.....1.1...']));
    r.pictures.forEach((p) => p.load());
    frame(r.view);
    frame(r.view);
    const sprites = () => r.canvases.filter((c) => c.width === c.height && c.width < 200);
    // Colour 1 on the board plus whatever the shooter holds: one sprite per colour, made once.
    const made = sprites().length;
    expect(new Set(sprites().map((c) => c.width))).toEqual(new Set([34]));
    frame(r.view);
    expect(sprites()).toHaveLength(made);
    r.view.layout(1100, 800, 2, 134, 84);
    frame(r.view);
    expect(sprites().filter((c) => c.width === 68)).toHaveLength(made);
  });

  it('keep a star marker on the board, while waiting for the landing and in the pop effect', () => {
    const r = rig(level(['....A0.....', '...000.....']));
    r.view.board.cur = 0;
    const stars = (s: RecordingSurface) => s.ops('fill').filter((c) => c.fill === '#fff6b0');
    expect(stars(shown(r.view))).toHaveLength(1);
    shootAt(r.view, -Math.PI / 2);
    expect(r.view.fly!.res.popped.some((e) => e.cell.k === 1)).toBe(true);
    expect(stars(shown(r.view))).toHaveLength(1);
    flyOut(r.view);
    const popping = shown(r.view, 0.05);
    const marker = stars(popping);
    expect(marker).toHaveLength(1);
    expect(marker[0].alpha).toBeCloseTo(1 - 6 * (0.05 + 1 / 60), 6);
  });
});

describe('background layer', () => {
  it('is built once, copied one to one, and rebuilt when the board colour or the size changes', () => {
    const r = rig(level(['.....1.....']));
    r.view.layout(1100, 800, 2, 134, 84);
    const first = frame(r.view);
    // The background, and the board panel's part of it with the settled bubbles drawn over it.
    expect(r.canvases).toHaveLength(2);
    const [layer, settled] = r.canvases;
    expect([layer.width, layer.height]).toEqual([2200, 1600]);
    const { ox, oy, R } = r.view;
    const left = Math.floor(2 * (ox - 6));
    const top = Math.floor(2 * (oy - 6));
    expect([left, top]).toEqual([713, 272]);
    expect([settled.width, settled.height]).toEqual([
      Math.ceil(2 * (ox + 22 * R + 6)) - left,
      Math.ceil(2 * (oy + (15 * Math.sqrt(3) + 1) * R + 6)) - top,
    ]);
    const identity = [1, 0, 0, 1, 0, 0];
    expect(first.calls[0]).toMatchObject({ op: 'drawImage', args: [layer, 0, 0], transform: identity });
    expect(first.calls[1]).toMatchObject({ op: 'drawImage', args: [settled, left, top], transform: identity });
    expect(settled.surface.content()[0]).toMatchObject({ op: 'drawImage', args: [layer, -left, -top], transform: identity });
    // Its bubbles are drawn in logical pixels as on the window, moved by the panel's corner.
    const bubble = settled.surface.content().find((c) => c.op === 'arc')!;
    expect(bubble.transform).toEqual([2, 0, 0, 2, -left, -top]);
    const panel = () => layer.surface.ops('fill').filter((c) => c.alpha === 0.85);
    expect(panel().map((c) => c.fill)).toEqual(['#2a137a']);

    frame(r.view);
    expect(panel()).toHaveLength(1);

    r.look.board = '#0b2a35';
    const recoloured = frame(r.view);
    expect(panel().map((c) => c.fill)).toEqual(['#2a137a', '#0b2a35']);
    // The shooter base follows the same colour in the same frame.
    expect(recoloured.discs().some((d) => d.fill === '#0b2a35' && near(d.r, 1.45 * r.view.R))).toBe(true);

    r.view.layout(900, 700, 1, 134, 84);
    frame(r.view);
    expect(r.canvases).toHaveLength(2);
    expect([layer.width, layer.height]).toEqual([900, 700]);
    expect(settled.width).toBe(Math.ceil(r.view.ox + 22 * r.view.R + 6) - Math.floor(r.view.ox - 6));
    expect(panel()).toHaveLength(3);
  });

  it('shows a scene picture that loads late only from the next rebuild on', () => {
    const r = rig(level([]));
    const scene = new FakePicture('./art/bubble/scene.webp');
    r.hooks.scene = scene as unknown as HTMLImageElement;
    frame(r.view);
    const layer = r.canvases[0].surface;
    const sceneCopies = () => layer.ops('drawImage').filter((c) => c.args[0] === scene);
    expect(sceneCopies()).toHaveLength(0);
    scene.load();
    frame(r.view);
    expect(sceneCopies()).toHaveLength(0);
    r.view.layout(1100, 800, 1, 134, 84);
    frame(r.view);
    // Side max(W, 0.62 H) = 1100, left edge 0, top 0.3 H − 0.6 side.
    expect(sceneCopies().map((c) => c.args.slice(1))).toEqual([[0, 240 - 660, 1100, 1100]]);
  });
});

describe('settled bubbles', () => {
  it('are drawn into their layer once and copied until the board, the background or a picture changes', () => {
    const r = rig(level(['.....1.....', '....00.....']));
    r.view.board.cur = 2;
    r.view.board.next = 3;
    frame(r.view);
    const settled = r.canvases[1];
    const builds = () => settled.surface.ops('clearRect').length;
    const bubblesIn = () => settled.surface.content().filter((c) => c.op === 'arc' || c.op === 'drawImage').length;
    expect([builds(), bubblesIn()]).toEqual([1, 1 + 3]);
    frame(r.view);
    frame(r.view);
    expect(builds()).toBe(1);

    // A picture of a colour on the board shows at once; one of a colour not on it changes nothing.
    r.pictures[3].load();
    frame(r.view);
    expect(builds()).toBe(1);
    r.pictures[1].load();
    frame(r.view);
    expect(builds()).toBe(2);

    // Firing resolves the shot at once, but its cell stays empty until the bubble lands there:
    // a shot that pops nothing changes nothing on show before it lands.
    shootAt(r.view, -Math.PI / 2);
    const rest = r.view.fly!.res.at;
    expect(r.view.fly!.res.popped).toEqual([]);
    frame(r.view);
    expect([builds(), bubblesIn()]).toEqual([2, 4]);
    flyOut(r.view);
    frame(r.view);
    expect([builds(), bubblesIn()]).toEqual([3, 5]);
    expect(r.view.board.g[rest.row][rest.col]).toEqual({ c: 2, k: 0 });

    // A new board colour rebuilds the background, and the bubbles over it.
    r.look.board = '#0b2a35';
    frame(r.view);
    expect(builds()).toBe(4);
    expect(settled.surface.content()[0].args[0]).toBe(r.canvases[0]);
  });
});

describe('aim guide', () => {
  it('puts a dot every 1.2 units from 1.2 on, 0.35 to 0.85 bright, and a dashed circle on the target', () => {
    const r = rig(level([]));
    const { view } = r;
    const s = frame(view);
    const dots = s.discs().filter((d) => near(d.r, 0.16 * view.R));
    const path = view.board.trace(view.aim).path;
    const length = path[0].y - path[1].y;
    expect(dots).toHaveLength(Math.ceil(length / 1.2) - 1);
    expect(dots[0].y).toBeCloseTo(view.shooterY - 1.2 * view.R, 9);
    expect(dots[1].y).toBeCloseTo(view.shooterY - 2.4 * view.R, 9);
    for (const d of dots) {
      expect(d.alpha).toBeGreaterThanOrEqual(0.35);
      expect(d.alpha).toBeLessThanOrEqual(0.85);
    }
    expect(new Set(dots.map((d) => d.alpha)).size).toBeGreaterThan(3);
    const ring = s.ops('stroke').find((c) => c.dash.join() === '4,4');
    expect(ring).toBeDefined();
    expect(s.ops('fill').every((c) => c.dash.length === 0)).toBe(true);
  });

  it('draws no target circle when the trace finds no cell', () => {
    const r = rig(level([]));
    r.view.board.trace = () => ({ path: [{ x: 11, y: 29 }, { x: 11, y: 20 }], cell: null });
    const s = frame(r.view);
    expect(s.discs().filter((d) => near(d.r, 0.16 * r.view.R))).toHaveLength(7);
    expect(s.ops('stroke').filter((c) => c.dash.length > 0)).toEqual([]);
  });

  it.each([
    ['no shots are left', { moves: 0 }],
    ['the level is won', { goals: [{ kind: 'clear' as const, need: 0, have: 0 }] }],
  ])('is not drawn once %s, while the loaded and next bubbles are', (_, extra) => {
    const r = rig(level(['.....1.....'], extra));
    const s = frame(r.view);
    expect(s.discs().filter((d) => near(d.r, 0.16 * r.view.R))).toEqual([]);
    const { view } = r;
    const loaded = s
      .discs()
      .filter((d) => d.x === view.shooterX && d.y === view.shooterY && near(d.r, 0.98 * view.R));
    expect(loaded.map((d) => d.fill)).toEqual([r.hooks.colors[view.board.cur]]);
    expect(s.ops('fillText').map((c) => c.args[0])).toContain('next');
  });
});

describe('a frame', () => {
  it('draws board, shooter, loaded bubble and next bubble in that order', () => {
    const r = rig(level(['.....1.....']));
    const { view } = r;
    const drawn = frame(view);
    const s = drawn.shown();
    const order = s.calls.map((c, i) => ({ c, i }));
    const index = (test: (c: (typeof s.calls)[number]) => boolean) => order.findIndex(({ c }) => test(c));
    const disc = (x: number, y: number, radius: number) => (c: (typeof s.calls)[number]) => {
      const [cx, cy, cr] = c.args as number[];
      return c.op === 'arc' && near(cx, x) && near(cy, y) && near(cr, radius);
    };
    const cell = view.board.pos(0, 5);
    const board = index(disc(view.sx(cell.x), view.sy(cell.y), 0.98 * view.R));
    const guide = index(disc(view.shooterX, view.shooterY - 1.2 * view.R, 0.16 * view.R));
    const base = index(disc(view.shooterX, view.shooterY, 1.45 * view.R));
    const loaded = index(disc(view.shooterX, view.shooterY, 0.98 * view.R));
    const next = index(disc(view.shooterX + 3.2 * view.R, view.shooterY + 0.6 * view.R, 0.7 * 0.98 * view.R));
    const label = index((c) => c.op === 'fillText' && c.args[0] === 'next');
    expect(drawn.calls[0]).toMatchObject({ op: 'drawImage', args: [r.canvases[0], 0, 0] });
    const seen = [board, guide, base, loaded, next, label];
    expect(Math.min(...seen)).toBeGreaterThan(0);
    expect(seen).toEqual([...seen].sort((a, b) => a - b));
    // The label is set in the game's type, smaller than a bubble.
    const font = /^(\d+) ([\d.]+)px Fredoka\b/.exec(s.calls[label].font ?? '');
    expect(font).not.toBeNull();
    expect(Number(font![2])).toBeLessThan(view.R);
  });

  it('shows the rainbow orb turning at 2 rad/s and the pulsing bomb ring on the loaded bubble', () => {
    const r = rig(level(['.....1.....']));
    r.view.boost('rainbow');
    const orbAt = (dt: number) => {
      const shown = frame(r.view, dt).discs().find((d) => (d.fill as { kind?: string }).kind === 'conic')!;
      return { disc: shown, g: shown.fill as { args: number[]; stops: [number, string][] } };
    };
    const { disc: orb, g } = orbAt(0.25);
    // A colour wheel round the shooter: several hues, in order round the circle, closing on the
    // colour it starts with so no seam shows.
    expect(g.args.slice(1)).toEqual([r.view.shooterX, r.view.shooterY]);
    const offsets = g.stops.map(([at]) => at);
    expect(offsets[0]).toBe(0);
    expect(offsets[offsets.length - 1]).toBe(1);
    expect(offsets).toEqual([...offsets].sort((a, b) => a - b));
    expect(g.stops[0][1]).toBe(g.stops[g.stops.length - 1][1]);
    expect(new Set(g.stops.map(([, colour]) => colour)).size).toBeGreaterThanOrEqual(5);
    expect(orb.r).toBeGreaterThan(0.9 * r.view.R);
    expect(orb.r).toBeLessThanOrEqual(r.view.R);
    // It turns at 2 radians a second.
    const later = orbAt(0.1).g.args[0];
    expect(later - g.args[0]).toBeCloseTo(0.2, 9);

    r.view.boost('bomb');
    const t = r.view.t + 0.1;
    const b = frame(r.view, 0.1);
    const pulse = r.view.R * (1.05 + 0.08 * Math.sin(8 * t));
    const ring = b.calls.findIndex((c) => c.op === 'arc' && near(c.args[2] as number, pulse));
    expect(ring).toBeGreaterThan(0);
    expect(b.calls[ring + 1]).toMatchObject({ op: 'stroke', stroke: '#fff' });
  });

  it('fades a word out between 0.9 and 1.2 s and then drops it', () => {
    const r = rig(level([]));
    r.view.word('Level complete!', true);
    r.view.word('Nice', false);
    const at = (s: RecordingSurface, text = 'Level complete!') => s.ops('fillText').find((c) => c.args[0] === text);
    const first = frame(r.view, 0.5);
    expect(at(first)?.alpha).toBe(1);
    // A big word is set in bold type, larger than a plain one.
    const size = (font: string | undefined) => Number(/([\d.]+)px/.exec(font ?? '')?.[1]);
    expect(at(first)?.font).toMatch(/^(700|bold) .*Fredoka/);
    expect(size(at(first)?.font)).toBeGreaterThan(size(at(first, 'Nice')?.font));
    const fading = at(frame(r.view, 0.55))!;
    expect(fading.alpha).toBeCloseTo(0.5, 9);
    expect(fading.args.slice(1)).toEqual([550, 0.42 * 800 - 30 * 1.05]);
    frame(r.view, 0.15);
    expect(r.view.words).toEqual([]);
  });

  it('with no room for a bubble draws only the background, takes no input, and lets a shot land', () => {
    const r = rig(level(['.....1.....']));
    shootAt(r.view, -Math.PI / 2);
    r.view.layout(1100, 230, 1, 134, 84);
    expect(r.view.R).toBeLessThan(0);
    const s = frame(r.view, 0.05);
    expect(s.ops('arc')).toEqual([]);
    for (let i = 0; i < 40 && r.view.fly; i++) frame(r.view, 0.05);
    expect(r.view.fly).toBeNull();
    expect(r.changed).toBe(1);
    shootAt(r.view, -1);
    expect(r.view.fly).toBeNull();
  });
});
