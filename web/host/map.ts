// The world map: an endless trail of level nodes winding up through the worlds, level 1 at the
// bottom. It is scrolled by dragging, flinging and the wheel, and a tap on a node opens it.
import {
  NODE_GAP,
  centreLevel,
  centredOffset,
  clampOffset,
  decayFling,
  drawnRange,
  flingSpeed,
  isTap,
  nodeRadius,
  nodeState,
  nodeX,
  nodeY,
  propPlace,
  starPoints,
  starsOf,
  tappedLevel,
  worldIndex,
} from './map-geometry';
import type { World } from './types';

/** An idle map is redrawn at least this often (milliseconds). */
const IDLE_REDRAW_MS = 66;
const FONT = 'Fredoka, system-ui, sans-serif';
/** Half the side of the box the pulsing node stays in: its largest radius plus its outline. */
const PULSE_BOX = 42;

/** The world names' outline: its width in pixels (half of it outside the letters) and colour. */
export const NAME_OUTLINE = 5;
const NAME_OUTLINE_COLOUR = 'rgba(30,16,64,0.85)';

/** Text drawn before the game's font arrived is redrawn once it has. */
const fontState = (): string => globalThis.document?.fonts?.status ?? '';

const FACES = {
  current: ['#ffe27a', '#f39a1e'],
  beatenTenth: ['#ff8ad8', '#c2187a'],
  beaten: ['#7fd3ff', '#2a78d6'],
  locked: ['#8b93a7', '#4b5266'],
} as const;

export interface MapProgress {
  top: number;
  stars: string;
}

export interface MapDeps {
  worlds: World[];
  seed: number;
  /** Prop pictures by name; one that has not loaded is skipped. */
  props: ReadonlyMap<string, HTMLImageElement>;
  progress: () => MapProgress;
  /** A tap on an unlocked node. */
  open: (n: number) => void;
  /** A tap on a locked node. */
  nope: () => void;
  /**
   * How far down the bars at the top of the map reach, in pixels: no node is drawn or tapped
   * where it would lie under them (0 or absent: nothing is kept clear).
   */
  clearTop?: () => number;
}

/** Room kept between a node (with its stars) and the bars above the map. */
const NODE_CLEARANCE = 8;

interface Press {
  x: number;
  y: number;
  offset: number;
  time: number;
}

const ready = (img: HTMLImageElement | undefined): img is HTMLImageElement =>
  !!img && img.complete && img.naturalWidth > 0;

export class WorldMap {
  offset = 0;
  fling = 0;
  private press: Press | null = null;
  private lastDraw = 0;
  private lastOffset: number | null = null;
  /** What the last whole-canvas draw showed; the empty text forces the next one. */
  private sceneKey = '';
  private W = 0;
  private H = 0;

  constructor(private readonly deps: MapDeps) {}

  resize(W: number, H: number): void {
    this.W = W;
    this.H = H;
  }

  clamp(): void {
    this.offset = clampOffset(this.offset, this.deps.progress().top);
  }

  centreOn(n: number): void {
    this.offset = centredOffset(n, this.H);
    this.clamp();
  }

  /** No press held, no fling left, and the last frame drew the map at its present offset. */
  atRest(): boolean {
    return this.press === null && this.fling === 0 && this.offset === this.lastOffset;
  }

  /** Forces the next frame to draw (after a resize, or when the map comes back). */
  invalidate(): void {
    this.lastOffset = null;
    this.sceneKey = '';
  }

  /** The redraw rule: moving, held or stale maps are drawn; an idle one about 15 times a second. */
  wantsDraw(now: number): boolean {
    return (
      Math.abs(this.fling) > 1 ||
      this.offset !== this.lastOffset ||
      this.press !== null ||
      now - this.lastDraw > IDLE_REDRAW_MS
    );
  }

  /** Draws one map frame; `now` is the frame clock in milliseconds. */
  draw(ctx: CanvasRenderingContext2D, now: number): void {
    const dt = Math.min(0.1, Math.max(0, (now - this.lastDraw) / 1000));
    this.offset += this.fling * dt;
    this.fling = decayFling(this.fling, dt);
    this.clamp();

    const { top, stars } = this.deps.progress();
    const [first, last] = drawnRange(centreLevel(this.offset, this.H));
    // Between scrolls only the current node's pulse moves, so an idle redraw repaints just the
    // box around it; everything else on the canvas is already what a full draw would paint.
    const key = `${this.W}x${this.H}|${this.offset}|${top}|${stars}|${this.readyProps()}|${fontState()}|${this.clearTop()}`;
    if (key !== this.sceneKey) {
      this.drawScene(ctx, first, last, now, first, last);
      this.sceneKey = key;
    } else if (top >= first && top <= last) {
      const x = nodeX(top, this.W);
      const y = nodeY(top, this.H, this.offset);
      ctx.save();
      ctx.beginPath();
      ctx.rect(x - PULSE_BOX, y - PULSE_BOX, 2 * PULSE_BOX, 2 * PULSE_BOX + 6);
      ctx.clip();
      // Only the levels next to the current one reach into its box.
      this.drawScene(ctx, first, last, now, Math.max(first, top - 2), Math.min(last, top + 2));
      ctx.restore();
    }
    this.lastDraw = now;
    this.lastOffset = this.offset;
  }

  /**
   * One map frame, in the order sky, scenery, trail, nodes, for the drawn window first…last;
   * only the levels from…to are painted (all of them for a whole frame).
   */
  private drawScene(
    ctx: CanvasRenderingContext2D,
    first: number,
    last: number,
    now: number,
    from: number,
    to: number,
  ): void {
    const { W, H, offset } = this;
    const { worlds, seed } = this.deps;
    const { top, stars } = this.deps.progress();
    const worldOf = (n: number) => worlds[worldIndex(n, seed, worlds.length)];

    const sky = worldOf(centreLevel(offset, H)).sky;
    const skyFill = ctx.createLinearGradient(0, 0, 0, H);
    skyFill.addColorStop(0, sky[0]);
    skyFill.addColorStop(1, sky[1]);
    ctx.fillStyle = skyFill;
    ctx.fillRect(0, 0, W, H);

    for (let n = from; n <= to; n++) this.drawScenery(ctx, n, worldOf(n));
    this.drawTrail(ctx, first, from, to);
    const t = now / 1000;
    for (let n = from; n <= to; n++) {
      if (!this.underBars(n)) this.drawNode(ctx, n, top, starsOf(stars, n), t);
    }
  }

  private clearTop(): number {
    return Math.max(0, Math.round(this.deps.clearTop?.() ?? 0));
  }

  /** Whether level n's node, at its largest, would reach under the bars at the top. */
  private underBars(n: number): boolean {
    const band = this.clearTop();
    return band > 0 && nodeY(n, this.H, this.offset) - 1.15 * 32 - NODE_CLEARANCE < band;
  }

  /** How many prop pictures can be drawn; a newly loaded one calls for a full redraw. */
  private readyProps(): number {
    let count = 0;
    for (const img of this.deps.props.values()) if (ready(img)) count++;
    return count;
  }

  private drawScenery(ctx: CanvasRenderingContext2D, n: number, world: World): void {
    const x = nodeX(n, this.W);
    const y = nodeY(n, this.H, this.offset);
    ctx.globalAlpha = 0.35;
    ctx.fillStyle = world.ground;
    ctx.beginPath();
    ctx.ellipse(x, y + 12, 110, 26, 0, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalAlpha = 1;

    const count = world.props.length;
    const img = count ? this.deps.props.get(world.props[n % count]) : undefined;
    if (ready(img)) {
      const p = propPlace(n, count, x, y, img.naturalWidth, img.naturalHeight);
      ctx.drawImage(img, p.cx - p.width / 2, p.bottom - p.height, p.width, p.height);
    }

    if (n % 20 === 1) {
      // White on a light sky reads poorly: a soft dark outline with a faint shadow under it
      // keeps every world's name at 3:1 or better against what lies around its letters.
      ctx.font = `700 18px ${FONT}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.lineJoin = 'round';
      ctx.lineWidth = NAME_OUTLINE;
      ctx.strokeStyle = NAME_OUTLINE_COLOUR;
      ctx.shadowColor = 'rgba(10,6,30,0.45)';
      ctx.shadowBlur = 6;
      ctx.shadowOffsetY = 1;
      ctx.strokeText(world.name, this.W / 2, y + 62);
      ctx.shadowColor = 'transparent';
      ctx.shadowBlur = 0;
      ctx.shadowOffsetY = 0;
      ctx.globalAlpha = 0.85;
      ctx.fillStyle = '#fff';
      ctx.fillText(world.name, this.W / 2, y + 62);
      ctx.globalAlpha = 1;
    }
  }

  /** The dotted trail from level `from` to `to`, its dashes counted from level `first`. */
  private drawTrail(ctx: CanvasRenderingContext2D, first: number, from: number, to: number): void {
    let before = 0;
    for (let n = first; n < from; n++) {
      before += Math.hypot(nodeX(n + 1, this.W) - nodeX(n, this.W), NODE_GAP);
    }
    ctx.beginPath();
    for (let n = from; n <= to; n++) {
      const x = nodeX(n, this.W);
      const y = nodeY(n, this.H, this.offset);
      if (n === from) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.strokeStyle = 'rgba(255,255,255,0.55)';
    ctx.lineWidth = 10;
    ctx.lineCap = 'round';
    ctx.setLineDash([2, 16]);
    ctx.lineDashOffset = before;
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.lineDashOffset = 0;
    ctx.lineCap = 'butt';
  }

  private drawNode(ctx: CanvasRenderingContext2D, n: number, top: number, lit: number, t: number): void {
    const x = nodeX(n, this.W);
    const y = nodeY(n, this.H, this.offset);
    const state = nodeState(n, top);
    const r = nodeRadius(n, top, t);

    ctx.fillStyle = 'rgba(0,0,0,0.28)';
    ctx.beginPath();
    ctx.arc(x, y + 5, r, 0, Math.PI * 2);
    ctx.fill();

    const colours =
      state === 'current'
        ? FACES.current
        : state === 'locked'
          ? FACES.locked
          : n % 10 === 0
            ? FACES.beatenTenth
            : FACES.beaten;
    const face = ctx.createLinearGradient(0, y - r, 0, y + r);
    face.addColorStop(0, colours[0]);
    face.addColorStop(1, colours[1]);
    ctx.fillStyle = face;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.fill();

    ctx.strokeStyle = 'rgba(255,255,255,0.85)';
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.arc(x, y, r - 2, 0, Math.PI * 2);
    ctx.stroke();

    ctx.font = `700 ${n > 99 ? 17 : 20}px ${FONT}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 4;
    ctx.strokeStyle = 'rgba(0,0,0,0.25)';
    ctx.strokeText(String(n), x, y + 1);
    ctx.fillStyle = state === 'locked' ? 'rgba(255,255,255,0.7)' : '#fff';
    ctx.fillText(String(n), x, y + 1);
    ctx.lineJoin = 'miter';

    if (state !== 'beaten') return;
    ctx.lineWidth = 1.5;
    for (let k = 0; k < 3; k++) {
      const cy = y + r + 4 - (k === 1 ? 4 : 0);
      ctx.beginPath();
      for (const [px, py] of starPoints(x + (k - 1) * 16, cy, 8)) ctx.lineTo(px, py);
      ctx.closePath();
      ctx.fillStyle = k < lit ? '#ffd23a' : 'rgba(0,0,0,0.35)';
      ctx.strokeStyle = k < lit ? '#b8780a' : 'rgba(255,255,255,0.3)';
      ctx.fill();
      ctx.stroke();
    }
  }

  /** A press on the canvas: remember it and stop any fling. */
  down(x: number, y: number, now: number): void {
    this.press = { x, y, offset: this.offset, time: now };
    this.fling = 0;
  }

  /** A drag: the trail follows the pointer. */
  move(_x: number, y: number): void {
    if (!this.press) return;
    this.offset = this.press.offset + (y - this.press.y);
    this.clamp();
  }

  /** The end of a press: a fling when it travelled, otherwise a tap on whatever node it hit. */
  up(x: number, y: number, now: number): void {
    const press = this.press;
    this.press = null;
    if (!press) return;
    if (!isTap(x - press.x, y - press.y)) {
      this.fling = flingSpeed(y - press.y, (now - press.time) / 1000);
      return;
    }
    const top = this.deps.progress().top;
    const n = tappedLevel(x, y, this.W, this.H, this.offset);
    if (n === 0 || this.underBars(n)) return;
    if (n <= top) this.deps.open(n);
    else this.deps.nope();
  }

  /** Forgets a press without acting on it (the press went to a level or a card). */
  release(): void {
    this.press = null;
  }

  wheel(deltaY: number): void {
    this.offset -= deltaY;
    this.clamp();
  }
}
