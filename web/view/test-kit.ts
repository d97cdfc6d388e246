// Small stand-ins for the view's tests: a recording 2D surface, pictures whose loading a test
// controls, a stepped timer queue and level fixtures drawn as text. Used by tests only.
import type { LookRecord, PlayHooks } from '../host/types';
import type { Cell, LevelRecord } from '../rules';
import { Normal, Star } from '../rules';
import type { ViewEnv } from './env';
import { LevelView } from './view';

interface PenState {
  fillStyle: unknown;
  strokeStyle: unknown;
  globalAlpha: number;
  lineWidth: number;
  font: string;
  lineDash: number[];
  transform: number[];
}

/** One drawing call with the pen state it was made with. */
export interface Call {
  op: string;
  args: unknown[];
  fill: unknown;
  stroke: unknown;
  alpha: number;
  font: string;
  dash: number[];
  transform: number[];
}

export interface FakeGradient {
  kind: 'linear' | 'conic';
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, color: string): void;
}

/** Records every drawing call; keeps just enough state (alpha, styles, save/restore) to check them. */
export class RecordingSurface {
  calls: Call[] = [];
  private pen: PenState = {
    fillStyle: '#000',
    strokeStyle: '#000',
    globalAlpha: 1,
    lineWidth: 1,
    font: '10px sans-serif',
    lineDash: [],
    transform: [1, 0, 0, 1, 0, 0],
  };
  private stack: PenState[] = [];
  textAlign = 'start';
  textBaseline = 'alphabetic';
  lineJoin = 'miter';
  shadowColor = '';
  shadowBlur = 0;
  shadowOffsetX = 0;
  shadowOffsetY = 0;

  constructor(readonly canvas: FakeCanvas | null = null) {}

  get fillStyle(): unknown {
    return this.pen.fillStyle;
  }
  set fillStyle(v: unknown) {
    this.pen.fillStyle = v;
  }
  get strokeStyle(): unknown {
    return this.pen.strokeStyle;
  }
  set strokeStyle(v: unknown) {
    this.pen.strokeStyle = v;
  }
  get globalAlpha(): number {
    return this.pen.globalAlpha;
  }
  set globalAlpha(v: number) {
    this.pen.globalAlpha = v;
  }
  get lineWidth(): number {
    return this.pen.lineWidth;
  }
  set lineWidth(v: number) {
    this.pen.lineWidth = v;
  }
  get font(): string {
    return this.pen.font;
  }
  set font(v: string) {
    this.pen.font = v;
  }

  private record(op: string, args: unknown[]): void {
    this.calls.push({
      op,
      args,
      fill: this.pen.fillStyle,
      stroke: this.pen.strokeStyle,
      alpha: this.pen.globalAlpha,
      font: this.pen.font,
      dash: this.pen.lineDash,
      transform: this.pen.transform,
    });
  }

  save(): void {
    this.stack.push({ ...this.pen });
  }
  restore(): void {
    const top = this.stack.pop();
    if (top) this.pen = top;
  }
  setTransform(...m: number[]): void {
    this.pen.transform = m;
  }
  translate(x: number, y: number): void {
    const [a, b, c, d, e, f] = this.pen.transform;
    this.pen.transform = [a, b, c, d, e + a * x + c * y, f + b * x + d * y];
  }
  rotate(angle: number): void {
    this.record('rotate', [angle]);
  }
  setLineDash(dash: number[]): void {
    this.pen.lineDash = [...dash];
  }
  createLinearGradient(...args: number[]): FakeGradient {
    return gradient('linear', args);
  }
  createConicGradient(...args: number[]): FakeGradient {
    return gradient('conic', args);
  }
  beginPath(): void {
    this.record('beginPath', []);
  }
  closePath(): void {}
  moveTo(...args: number[]): void {
    this.record('moveTo', args);
  }
  lineTo(...args: number[]): void {
    this.record('lineTo', args);
  }
  arcTo(...args: number[]): void {
    this.record('arcTo', args);
  }
  arc(...args: number[]): void {
    if (args[2] < 0) throw new RangeError('negative radius');
    this.record('arc', args);
  }
  fill(): void {
    this.record('fill', []);
  }
  stroke(): void {
    this.record('stroke', []);
  }
  fillRect(...args: number[]): void {
    this.record('fillRect', args);
  }
  clearRect(...args: number[]): void {
    this.record('clearRect', args);
  }
  fillText(...args: unknown[]): void {
    this.record('fillText', args);
  }
  strokeText(...args: unknown[]): void {
    this.record('strokeText', args);
  }
  drawImage(...args: unknown[]): void {
    this.record('drawImage', args);
  }

  /** What the surface holds now: the calls since it was last cleared whole or resized. */
  content(): Call[] {
    let from = 0;
    this.calls.forEach((c, i) => {
      if (c.op === 'resize' || c.op === 'clearRect') from = i + 1;
    });
    return this.calls.slice(from);
  }

  /**
   * The picture as a viewer sees it: every one-to-one copy of a recorded offscreen surface is
   * replaced by what that surface holds (one level deep), so a cached layer's bubbles count as
   * drawn in the frame that copies it.
   */
  shown(): RecordingSurface {
    const out = new RecordingSurface();
    for (const c of this.calls) {
      const source = c.args[0];
      if (c.op === 'drawImage' && c.args.length === 3 && source instanceof FakeCanvas) out.calls.push(...source.surface.content());
      else out.calls.push(c);
    }
    return out;
  }

  /** The calls of one kind, in order. */
  ops(op: string): Call[] {
    return this.calls.filter((c) => c.op === op);
  }

  /** Filled circles as [x, y, radius, fill]. */
  discs(): { x: number; y: number; r: number; fill: unknown; alpha: number }[] {
    const out: { x: number; y: number; r: number; fill: unknown; alpha: number }[] = [];
    for (let i = 0; i + 1 < this.calls.length; i++) {
      const a = this.calls[i];
      const next = this.calls[i + 1];
      if (a.op === 'arc' && next.op === 'fill') {
        const [x, y, r] = a.args as number[];
        out.push({ x, y, r, fill: next.fill, alpha: next.alpha });
      }
    }
    return out;
  }

  asContext(): CanvasRenderingContext2D {
    return this as unknown as CanvasRenderingContext2D;
  }
}

function gradient(kind: 'linear' | 'conic', args: number[]): FakeGradient {
  const g: FakeGradient = {
    kind,
    args,
    stops: [],
    addColorStop(offset, color) {
      g.stops.push([offset, color]);
    },
  };
  return g;
}

/** An offscreen surface whose drawing is recorded; a new size is recorded too, as it clears. */
export class FakeCanvas {
  readonly surface: RecordingSurface = new RecordingSurface(this);
  constructor(
    private w: number,
    private h: number,
  ) {}
  get width(): number {
    return this.w;
  }
  set width(value: number) {
    this.w = value;
    this.surface.calls.push(resizeCall());
  }
  get height(): number {
    return this.h;
  }
  set height(value: number) {
    this.h = value;
    this.surface.calls.push(resizeCall());
  }
  getContext(): RecordingSurface {
    return this.surface;
  }
}

function resizeCall(): Call {
  return { op: 'resize', args: [], fill: null, stroke: null, alpha: 1, font: '', dash: [], transform: [1, 0, 0, 1, 0, 0] };
}

/** A picture a test can "load" whenever it likes. */
export class FakePicture {
  complete = false;
  naturalWidth = 0;
  constructor(readonly src: string) {}
  load(): void {
    this.complete = true;
    this.naturalWidth = 128;
  }
  fail(): void {
    this.complete = true;
    this.naturalWidth = 0;
  }
}

/** Timers that run only when the test moves the clock. */
export class SteppedTimers {
  now = 0;
  private queue: { at: number; run: () => void }[] = [];
  schedule = (run: () => void, ms: number): void => {
    this.queue.push({ at: this.now + ms, run });
  };
  advance(ms: number): void {
    const until = this.now + ms;
    for (;;) {
      this.queue.sort((a, b) => a.at - b.at);
      const due = this.queue[0];
      if (!due || due.at > until) break;
      this.queue.shift();
      this.now = due.at;
      due.run();
    }
    this.now = until;
  }
}

export const COLORS = ['#ff4d5e', '#3aa0ff', '#38d16b', '#ffd23a', '#ff6fd0', '#ff9a2e'];

/**
 * A level from rows drawn as text, one character per slot: a digit is a bubble of that colour,
 * a letter A–F a star bubble of colour 0–5, anything else empty.
 */
export function level(rows: string[], extra: Partial<LevelRecord> = {}): LevelRecord {
  const cells = rows.map((text) =>
    Array.from({ length: 11 }, (_, i): Cell | null => {
      const ch = text[i] ?? '.';
      if (ch >= '0' && ch <= '5') return { c: Number(ch), k: Normal };
      if (ch >= 'A' && ch <= 'F') return { c: ch.charCodeAt(0) - 65, k: Star };
      return null;
    }),
  );
  return {
    n: 1,
    moves: 20,
    goals: [{ kind: 'clear', need: 500, have: 0 }],
    colors: 4,
    rows: cells,
    press: 0,
    stars: [100, 200, 300],
    seed: 7,
    ...extra,
  };
}

export interface Rig {
  view: LevelView;
  sounds: [string, number | undefined][];
  used: string[];
  changed: number;
  timers: SteppedTimers;
  pictures: FakePicture[];
  canvases: FakeCanvas[];
  look: LookRecord;
  hooks: PlayHooks;
}

/** A view over `lv`, laid out in a 1100 × 800 window, with everything it reaches recorded. */
export function rig(lv: LevelRecord, opts: { random?: () => number; colors?: string[] } = {}): Rig {
  const timers = new SteppedTimers();
  const canvases: FakeCanvas[] = [];
  const pictures: FakePicture[] = [];
  const look: LookRecord = { board: '#2a137a', glow: '#ffffff' };
  const out: Omit<Rig, 'view' | 'hooks'> = { sounds: [], used: [], changed: 0, timers, pictures, canvases, look };
  const hooks: PlayHooks = {
    changed: () => {
      out.changed += 1;
    },
    boostUsed: (id) => {
      out.used.push(id);
    },
    sound: (name, n) => {
      out.sounds.push([name, n]);
    },
    colors: opts.colors ?? COLORS,
    art: (path) => {
      const p = new FakePicture(path);
      pictures.push(p);
      return p as unknown as HTMLImageElement;
    },
    bg: ['#5b2bd1', '#1c0b52'],
    look,
    scene: null,
  };
  const env: ViewEnv = {
    schedule: timers.schedule,
    random: opts.random ?? (() => 0.5),
    makeCanvas: (w, h) => {
      const c = new FakeCanvas(w, h);
      canvases.push(c);
      return c as unknown as HTMLCanvasElement;
    },
    formatNumber: (n) => n.toLocaleString('en-US'),
  };
  const view = new LevelView(lv, hooks, env);
  view.layout(1100, 800, 1, 134, 84);
  return Object.assign(out, { view, hooks });
}

/** A pointer position `distance` pixels from the shooter along `angle`. */
export function toward(view: LevelView, angle: number, distance = 200): [number, number] {
  return [view.shooterX + distance * Math.cos(angle), view.shooterY + distance * Math.sin(angle)];
}

/** Aims at `angle` and lets go above the shooter. */
export function shootAt(view: LevelView, angle: number): void {
  const [x, y] = toward(view, angle);
  view.pointer('down', x, y);
  view.pointer('up', x, y);
}

/** Runs frames of `dt` seconds until the shot has landed; returns how many it took. */
export function flyOut(view: LevelView, surface = new RecordingSurface(), dt = 1 / 60): number {
  let frames = 0;
  while (view.fly && frames < 10000) {
    view.frame(surface.asContext(), dt);
    frames += 1;
  }
  return frames;
}
