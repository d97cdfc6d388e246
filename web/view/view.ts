// The play view of one level: draws the board the rules keep, turns the pointer into shots,
// flies them and plays out what they did. It holds presentation state only; every bubble it
// draws comes from the board.
import type { PlannedShot, PlayHooks, PlayView, RunShot } from '../host/types';
import type { CellAt, Goal, LevelRecord, RowCol, ShotResult } from '../rules';
import { Board, SHOOTER, Star, aimDirection } from '../rules';
import { aimToward } from './aim';
import type { Steer } from './key-aim';
import { nudgeAim, pressAim, steerAim } from './key-aim';
import type { Effect, FloatingWord, Spark } from './effects';
import {
  addDrop,
  addPop,
  ageEffect,
  ageSpark,
  dropsFalling,
  effectShows,
  popAlpha,
  popScale,
  pruneEffects,
  pruneSparks,
  pruneWords,
  sparkAlpha,
} from './effects';
import type { ViewEnv } from './env';
import { pageEnv } from './env';
import type { Flight } from './flight';
import { FLIGHT_SPEED, advanceFlight, flightLanded, flightPosition, startFlight } from './flight';
import { MAKE_DELAY_MS, landingCues } from './landing';
import { DANGER_Y, PANEL_HEIGHT, computeLayout } from './layout';
import * as paint from './paint';
import { SettledShape } from './settled';
import type { Glint, Halo } from './sparkle';
import { GLINT_LIFE, HALO_LIFE, TintCache, addSparkle, ageGlint, drawGlints, drawHalos, pruneAged } from './sparkle';
import { SpriteCache, ready } from './sprites';
import { MarkedSprites, drawSymbol } from './symbols';

export type BoosterId = 'bomb' | 'rainbow';

const isBooster = (id: string): id is BoosterId => id === 'bomb' || id === 'rainbow';

/** A tap this close to the shooter centre, in radii, swaps the loaded and next bubbles. */
const SWAP_REACH = 1.6;
const BONUS_SHOWN_MS = 900;
const NO_BONUS_MS = 200;
/** Behind the "next" label: dark enough that white text on it passes 4.5:1 over a white scene. */
const NEXT_PILL = 'rgba(20,10,50,.72)';

/**
 * The cell a flying shot comes to rest in on the board as it is now. A shot that brought the
 * ceiling down was resolved before it flies: every row has already moved down one, so its bubble
 * sits one row below the cell it snapped to. The flight follows the traced path to the contact
 * point and then settles into that lowered cell, which is the one hidden until it lands.
 */
export function restingCell(res: ShotResult): RowCol {
  return res.pressed ? { row: res.at.row + 1, col: res.at.col } : res.at;
}

export class LevelView implements PlayView {
  readonly board: Board;
  R = 16;
  ox = 0;
  oy = 0;
  W = 0;
  H = 0;
  dpr = 1;
  aim = -Math.PI / 2;
  aiming = false;
  fly: Flight | null = null;
  readonly fx: Effect[] = [];
  readonly sparks: Spark[] = [];
  readonly words: FloatingWord[] = [];
  /** View clock in seconds; advances only in `frame`. */
  t = 0;

  private armed: BoosterId | '' = '';
  /** Every accepted shot so far, as the rules took it: enough to replay the level exactly. */
  readonly run: RunShot[] = [];
  private swapsBeforeShot = 0;
  private readonly imgs: HTMLImageElement[];
  private readonly sprites: SpriteCache;
  private layer: HTMLCanvasElement | null = null;
  private layerKey = '';
  /**
   * The board panel's part of the background with the bubbles that sit on the board drawn over
   * it, copied in one step; `settledX`, `settledY` are where it goes, in device pixels.
   */
  private settled: HTMLCanvasElement | null = null;
  private settledX = 0;
  private settledY = 0;
  private readonly settledShape = new SettledShape();
  /** Colour indexes the settled layer shows as flat discs because their picture was not ready. */
  private settledFlat = 0;
  private barrel: { ctx: CanvasRenderingContext2D; R: number; fill: CanvasGradient } | null = null;
  private readonly where = { x: 0, y: 0 };
  private readonly ice = (): void => this.hooks.sound('ice');
  /** Turn keys the host reports held; the aim follows them frame by frame. */
  private readonly steering: Steer = { direction: 0, fine: false, held: 0 };
  /** Whether colour symbols are drawn; read from the hooks at the start of every frame. */
  private marks = false;
  private readonly marked: MarkedSprites;
  /** Sparkle glows and twinkles of the pops under way. */
  readonly halos: Halo[] = [];
  readonly glints: Glint[] = [];
  private readonly tints: TintCache;

  constructor(
    level: LevelRecord,
    private readonly hooks: PlayHooks,
    private readonly env: ViewEnv = pageEnv,
  ) {
    this.board = new Board(level);
    this.imgs = hooks.colors.map((_, n) => hooks.art(`./art/t${n}.webp`));
    this.sprites = new SpriteCache(this.imgs, env.makeCanvas);
    this.marked = new MarkedSprites(env.makeCanvas);
    this.tints = new TintCache(env.makeCanvas);
  }

  get moves(): number {
    return this.board.moves;
  }
  get score(): number {
    return this.board.score;
  }
  get goals(): Goal[] {
    return this.board.goals;
  }
  get won(): boolean {
    return this.board.won;
  }
  get stars(): number {
    return this.board.stars;
  }
  /** The armed booster, or the empty text when none is. */
  get boostOn(): BoosterId | '' {
    return this.armed;
  }

  // ---- layout and mapping ----

  layout(W: number, H: number, dpr: number, top: number, bottom: number): void {
    const l = computeLayout(W, H, dpr, top, bottom);
    this.W = l.W;
    this.H = l.H;
    this.dpr = l.dpr;
    this.R = l.R;
    this.ox = l.ox;
    this.oy = l.oy;
    this.layerKey = '';
  }

  sx(x: number): number {
    return this.ox + x * this.R;
  }
  sy(y: number): number {
    return this.oy + y * this.R;
  }
  get shooterX(): number {
    return this.sx(SHOOTER.x);
  }
  get shooterY(): number {
    return this.sy(SHOOTER.y);
  }

  // ---- one frame ----

  frame(ctx: CanvasRenderingContext2D, dt: number): void {
    this.t += dt;
    const marks = this.hooks.symbols?.() ?? false;
    if (marks !== this.marks) {
      // The cached board shows the bubbles as they were drawn; draw them again with or without.
      this.marks = marks;
      this.settledShape.reset();
    }
    if (this.steering.direction !== 0 && this.takesInput()) this.aim = steerAim(this.aim, this.steering, dt);
    // A window with no room for a bubble shows only its background, but shots and effects
    // still run out on their clocks so the level can settle.
    const show = this.R > 0;
    const withGrid = this.copyLayer(ctx, show);
    if (show) {
      if (!withGrid) this.drawGrid(ctx, this.hiddenCell());
      this.drawWaiting(ctx);
      if (!this.fly && this.board.moves > 0 && !this.board.won) this.drawGuide(ctx);
      this.drawShooter(ctx);
      if (!this.fly) this.drawLoaded(ctx);
      this.drawNext(ctx);
    }
    this.stepFlight(ctx, dt, show);
    this.stepEffects(ctx, dt, show);
    this.stepSparks(ctx, dt, show);
    this.stepWords(ctx, dt);
  }

  /**
   * Draws one bubble centred on (x, y): its sprite, or a flat disc of its colour until the
   * picture is ready. Answers whether it was the sprite.
   */
  bubble(ctx: CanvasRenderingContext2D, c: number, star: boolean, x: number, y: number, scale = 1): boolean {
    const d = 2 * this.R * scale * 0.98;
    const plain = this.sprites.lookup(c, this.R, this.dpr);
    const sprite = plain && this.marks ? this.marked.lookup(plain, c, star) : plain;
    if (sprite) ctx.drawImage(sprite, x - d / 2, y - d / 2, d, d);
    else {
      paint.disc(ctx, x, y, d / 2, this.hooks.colors[c]);
      if (this.marks) drawSymbol(ctx, c, x, y, d, star);
    }
    if (star) paint.starMarker(ctx, x, y, d);
    return plain !== null;
  }

  /**
   * Copies the background onto the surface one device pixel to one and, when `withGrid` asks
   * for them, the settled bubbles over it from their own layer; answers whether they were.
   */
  private copyLayer(ctx: CanvasRenderingContext2D, withGrid: boolean): boolean {
    const key = `${this.W}x${this.H}|${this.hooks.look.board}`;
    if (!this.layer || key !== this.layerKey) {
      this.layerKey = key;
      this.drawLayer();
    }
    const layer = this.layer;
    if (!layer || layer.width === 0 || layer.height === 0) return false;
    const settled = withGrid ? this.settledLayer(layer) : null;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer, 0, 0);
    if (settled) ctx.drawImage(settled, this.settledX, this.settledY);
    ctx.restore();
    return settled !== null;
  }

  /** The cell a shot in flight will rest in: already filled on the board, and not shown yet. */
  private hiddenCell(): RowCol | null {
    return this.fly ? restingCell(this.fly.res) : null;
  }

  /**
   * The board panel's part of the background with the settled bubbles over it, redrawn only
   * when what they show changes (a shot resolved or landed, a picture finished loading) or the
   * background was rebuilt. Every bubble of the grid lies inside the panel.
   */
  private settledLayer(layer: HTMLCanvasElement): HTMLCanvasElement | null {
    const hidden = this.hiddenCell();
    const changed = this.settledShape.update(this.board, hidden);
    if (this.settled && !changed && !this.flatNowReady()) return this.settled;
    const { dpr } = this;
    const left = Math.max(0, Math.floor((this.ox - 6) * dpr));
    const top = Math.max(0, Math.floor((this.oy - 6) * dpr));
    const width = Math.min(layer.width, Math.ceil((this.ox + 22 * this.R + 6) * dpr)) - left;
    const height = Math.min(layer.height, Math.ceil((this.oy + PANEL_HEIGHT * this.R + 6) * dpr)) - top;
    if (width <= 0 || height <= 0) return null;
    if (!this.settled) this.settled = this.env.makeCanvas(width, height);
    if (this.settled.width !== width || this.settled.height !== height) {
      this.settled.width = width;
      this.settled.height = height;
    }
    const ctx = this.settled.getContext('2d');
    if (!ctx) {
      this.settledShape.reset();
      return null;
    }
    this.settledX = left;
    this.settledY = top;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, width, height);
    ctx.drawImage(layer, -left, -top);
    // Drawn in logical pixels, as on the window, moved so the panel's corner is (0, 0).
    ctx.setTransform(dpr, 0, 0, dpr, -left, -top);
    this.settledFlat = this.drawGrid(ctx, hidden);
    return this.settled;
  }

  /** Whether a picture the settled layer still shows as flat discs has loaded since. */
  private flatNowReady(): boolean {
    const flat = this.settledFlat;
    if (flat === 0) return false;
    for (let c = 0; c < this.imgs.length; c++) if (flat & (1 << c) && ready(this.imgs[c])) return true;
    return false;
  }

  /** Gradient, scene, board panel and red line, drawn once at device resolution. */
  drawLayer(): void {
    const width = Math.round(this.W * this.dpr);
    const height = Math.round(this.H * this.dpr);
    if (this.layer) {
      this.layer.width = width;
      this.layer.height = height;
    } else {
      this.layer = this.env.makeCanvas(width, height);
    }
    // Whatever sat on the old background has to be drawn again over the new one.
    this.settledShape.reset();
    const ctx = this.layer.getContext('2d');
    if (!ctx || width === 0 || height === 0) return;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    const scene = this.hooks.scene;
    paint.background(ctx, {
      W: this.W,
      H: this.H,
      R: this.R,
      ox: this.ox,
      oy: this.oy,
      bg: this.hooks.bg,
      scene: ready(scene) ? scene : null,
      board: this.hooks.look.board,
      panelHeight: PANEL_HEIGHT,
      dangerY: DANGER_Y,
    });
  }

  /**
   * The settled bubbles, row by row and left to right, leaving out the `hidden` landing cell
   * (already filled on the board; the flying bubble stands in for it). Answers the colour
   * indexes, one bit each, that were drawn as flat discs.
   */
  private drawGrid(ctx: CanvasRenderingContext2D, hidden: RowCol | null): number {
    const b = this.board;
    let flat = 0;
    for (let row = 0; row < b.g.length; row++) {
      // Cells of a row are two units apart, so one position per row serves the whole row.
      const first = b.pos(row, 0);
      const y = this.sy(first.y);
      const cols = b.cols(row);
      for (let col = 0; col < cols; col++) {
        const cell = b.g[row][col];
        if (!cell || (hidden && hidden.row === row && hidden.col === col)) continue;
        if (!this.bubble(ctx, cell.c, cell.k === Star, this.sx(first.x + 2 * col), y)) flat |= 1 << cell.c;
      }
    }
    return flat;
  }

  /** Bubbles the flying shot will pop or bring down stay in place until it lands. */
  private drawWaiting(ctx: CanvasRenderingContext2D): void {
    if (!this.fly) return;
    this.drawInPlace(ctx, this.fly.res.popped);
    this.drawInPlace(ctx, this.fly.res.dropped);
  }

  private drawInPlace(ctx: CanvasRenderingContext2D, cells: CellAt[]): void {
    for (const e of cells) {
      const p = this.board.pos(e.row, e.col);
      this.bubble(ctx, e.cell.c, e.cell.k === Star, this.sx(p.x), this.sy(p.y));
    }
  }

  private drawGuide(ctx: CanvasRenderingContext2D): void {
    const trace = this.board.trace(this.aim);
    paint.guideDots(ctx, trace.path, this.R, this.ox, this.oy, this.t);
    if (trace.cell) {
      const p = this.board.pos(trace.cell.row, trace.cell.col);
      paint.targetCircle(ctx, this.sx(p.x), this.sy(p.y), this.R);
    }
  }

  private drawShooter(ctx: CanvasRenderingContext2D): void {
    if (!this.barrel || this.barrel.ctx !== ctx || this.barrel.R !== this.R) {
      this.barrel = { ctx, R: this.R, fill: paint.barrelGradient(ctx, this.R) };
    }
    paint.shooter(ctx, this.shooterX, this.shooterY, this.R, this.aim, this.hooks.look.board, this.barrel.fill);
  }

  /** What the next shot carries: the board's pending special, else the armed booster. */
  private loadedSpecial(): BoosterId | '' {
    return this.board.special || this.armed;
  }

  private drawLoaded(ctx: CanvasRenderingContext2D): void {
    const x = this.shooterX;
    const y = this.shooterY;
    const special = this.loadedSpecial();
    if (special === 'rainbow') paint.orb(ctx, x, y, this.R, this.t);
    else this.bubble(ctx, this.board.cur, false, x, y);
    if (special === 'bomb') paint.bombMarker(ctx, x, y, this.R, this.t);
  }

  private drawNext(ctx: CanvasRenderingContext2D): void {
    const x = this.shooterX + 3.2 * this.R;
    this.bubble(ctx, this.board.next, false, x, this.shooterY + 0.6 * this.R, 0.7);
    // The label sits on a dark pill of its own, so it reads on every look's scene, light or dark.
    const size = Math.max(11, 0.7 * this.R);
    const y = this.shooterY + 1.9 * this.R;
    paint.roundedRect(ctx, x - 1.45 * size, y - 0.72 * size, 2.9 * size, 1.44 * size, 0.72 * size);
    ctx.fillStyle = NEXT_PILL;
    ctx.fill();
    paint.centredText(ctx, 'next', x, y, paint.font(600, size), '#fff');
  }

  private stepFlight(ctx: CanvasRenderingContext2D, dt: number, show: boolean): void {
    const fly = this.fly;
    if (!fly) return;
    advanceFlight(fly, FLIGHT_SPEED * dt, this.ice);
    if (show) {
      const p = flightPosition(fly, this.where);
      const x = this.sx(p.x);
      const y = this.sy(p.y);
      if (fly.res.special === 'rainbow') paint.orb(ctx, x, y, this.R, this.t);
      else this.bubble(ctx, fly.color, false, x, y);
    }
    if (flightLanded(fly)) this.land(fly.res);
  }

  private stepEffects(ctx: CanvasRenderingContext2D, dt: number, show: boolean): void {
    if (this.halos.length > 0) {
      for (const h of this.halos) h.life += dt;
      pruneAged(this.halos, HALO_LIFE);
      if (show) drawHalos(ctx, this.halos, this.tints.get(this.hooks.sparkles?.glow ?? null, this.hooks.look.glow), this.R);
    }
    for (const e of this.fx) {
      ageEffect(e, dt);
      if (!show || !effectShows(e, this.H, this.R)) continue;
      if (e.kind === 'pop') {
        ctx.globalAlpha = popAlpha(e);
        this.bubble(ctx, e.b.c, e.b.k === Star, e.x, e.y, popScale(e));
        ctx.globalAlpha = 1;
      } else {
        this.bubble(ctx, e.b.c, e.b.k === Star, e.x, e.y);
      }
    }
    pruneEffects(this.fx, this.H, this.R);
  }

  private stepSparks(ctx: CanvasRenderingContext2D, dt: number, show: boolean): void {
    for (const s of this.sparks) {
      ageSpark(s, dt);
      if (!show) continue;
      ctx.globalAlpha = sparkAlpha(s);
      ctx.fillStyle = s.col;
      ctx.fillRect(s.x - 3, s.y - 3, 6, 6);
    }
    ctx.globalAlpha = 1;
    pruneSparks(this.sparks);
    if (this.glints.length > 0) {
      for (const g of this.glints) ageGlint(g, dt);
      pruneAged(this.glints, GLINT_LIFE);
      if (show) drawGlints(ctx, this.glints, this.tints.get(this.hooks.sparkles?.spark ?? null, this.hooks.look.glow), this.R);
    }
  }

  private stepWords(ctx: CanvasRenderingContext2D, dt: number): void {
    for (const w of this.words) {
      w.t += dt;
      paint.floatingWord(ctx, w, this.W, this.H);
    }
    pruneWords(this.words);
  }

  // ---- input, shots and boosters ----

  pointer(kind: 'down' | 'move' | 'up' | 'cancel', x: number, y: number): void {
    // A press the system took away (a gesture, a call) ends the aim without a shot.
    if (kind === 'cancel') {
      this.aiming = false;
      return;
    }
    if (!this.takesInput()) return;
    const Sx = this.shooterX;
    const Sy = this.shooterY;
    if (kind === 'down' && Math.hypot(x - Sx, y - Sy) < SWAP_REACH * this.R) {
      this.board.swap();
      this.swapsBeforeShot += 1;
      this.hooks.sound('ui');
      this.aiming = false;
      return;
    }
    if (kind === 'down') this.aiming = true;
    if (!this.aiming) return;
    this.aim = aimToward(x - Sx, y - Sy);
    if (kind === 'up') {
      this.aiming = false;
      // Letting go near or below the shooter is a change of mind, not a shot.
      if (y < Sy - this.R) this.fire();
    }
  }

  private fire(direction: { x: number; y: number } = aimDirection(this.aim)): boolean {
    const id = this.armed;
    if (id) this.board.special = id;
    const color = this.board.cur;
    const res = this.board.shootDirection(direction);
    if (!res) {
      // A refused shot (nothing to stick to) takes nothing: the booster stays armed and unspent.
      if (id) this.board.special = '';
      return false;
    }
    this.run.push({ dx: direction.x, dy: direction.y, swaps: this.swapsBeforeShot, boost: id });
    this.swapsBeforeShot = 0;
    if (id) {
      // Disarmed before the host hears of the use, so the display it redraws shows it off.
      this.armed = '';
      this.hooks.boostUsed(id);
    }
    this.hooks.sound('swap');
    const rest = restingCell(res);
    this.fly = startFlight(res, color, this.board.pos(rest.row, rest.col));
    return true;
  }

  private land(res: ShotResult): void {
    this.fly = null;
    const { popped, dropped } = res;
    const cues = landingCues(popped.length, dropped.length, res.special, res.pressed);
    for (const cue of cues.now) this.hooks.sound(cue.name, cue.n);
    const sparkle = this.hooks.sparkles != null && (this.hooks.effects?.() ?? true);
    for (const e of popped) {
      const p = this.board.pos(e.row, e.col);
      addPop(this.fx, this.sparks, this.sx(p.x), this.sy(p.y), e.cell, this.hooks.colors[e.cell.c], this.env.random);
      if (sparkle) addSparkle(this.halos, this.glints, this.sx(p.x), this.sy(p.y), this.env.random);
    }
    for (const e of dropped) {
      const p = this.board.pos(e.row, e.col);
      addDrop(this.fx, this.sx(p.x), this.sy(p.y), e.cell, this.env.random);
    }
    const later = cues.later;
    if (later) this.env.schedule(() => this.hooks.sound(later.name, later.n), MAKE_DELAY_MS);
    for (const w of cues.words) this.word(w.text, w.big);
    this.hooks.changed();
  }

  /** Whether a shot is in the air or fallen bubbles are still on their way down. */
  busy(): boolean {
    return this.fly !== null || dropsFalling(this.fx);
  }

  /** Arms a booster for the next shot, swaps one armed booster for another, or disarms it. */
  boost(id: string): 'armed' | 'off' | undefined {
    if (this.armed && id === this.armed) {
      this.armed = '';
      return 'off';
    }
    if (!isBooster(id)) return undefined;
    this.armed = id;
    return 'armed';
  }

  /** Turns the shots left into points, shows them, and calls back once the word has been seen. */
  bonus(done: (points: number) => void): void {
    const points = this.board.bonus();
    if (points > 0) this.word(`+${this.env.formatNumber(points)}`, true);
    this.env.schedule(() => done(points), points > 0 ? BONUS_SHOWN_MS : NO_BONUS_MS);
  }

  word(text: string, big = false): void {
    this.words.push({ text, t: 0, big });
  }

  // ---- keyboard play ----

  /** Whether aiming and firing are taken now: nothing in the air, shots left, not yet won. */
  private takesInput(): boolean {
    return !this.fly && this.board.moves > 0 && !this.board.won && this.R > 0;
  }

  /**
   * The turn keys held now. A key that starts a turn (none or the other way before) turns one tap
   * step at once, so a tap between two frames still counts; held on, it turns in the coming
   * frames. A repeat of the same keys changes nothing; letting go of the fine modifier while a
   * key is still held starts its hold afresh, without a step.
   */
  steer(direction: -1 | 0 | 1, fine: boolean): void {
    const s = this.steering;
    if (direction !== s.direction) {
      s.held = 0;
      if (direction !== 0 && !fine && this.takesInput()) this.aim = pressAim(this.aim, direction, false);
    } else if (fine !== s.fine) {
      s.held = 0;
    }
    s.direction = direction;
    s.fine = fine;
  }

  /** One fine step of the aim, for a turn key pressed with the fine modifier. */
  nudge(direction: -1 | 1): void {
    if (this.takesInput()) this.aim = nudgeAim(this.aim, direction);
  }

  /** A shot at the current aim, under the same rules as a pointer let go above the shooter. */
  shoot(): void {
    if (!this.takesInput()) return;
    this.aiming = false;
    this.fire();
  }

  /**
   * Plays shots on the board at once, with no flight, no sounds and no effects, so that a test
   * can start a level a few shots before its end; a shot the board refuses is an error.
   */
  playAhead(shots: PlannedShot[]): void {
    for (const shot of shots) {
      if (shot.special !== undefined && shot.special !== '') {
        if (!isBooster(shot.special)) throw new Error(`no booster ${shot.special}`);
        this.board.special = shot.special;
      }
      if (!this.board.shoot(shot.aim)) throw new Error('the board refused a planned shot');
    }
  }

  // ---- watching a recorded run ----

  /**
   * Sets up a recorded shot as its player did: the swaps they made before it, the booster they
   * armed, and the aim along its direction, so the guide shows where it goes before it fires.
   */
  prepareShot(shot: RunShot): void {
    for (let i = 0; i < shot.swaps; i++) this.board.swap();
    if (shot.swaps > 0) this.hooks.sound('ui');
    this.armed = isBooster(shot.boost) ? shot.boost : '';
    this.aim = Math.atan2(shot.dy, shot.dx);
  }

  /** Fires the prepared shot in exactly its recorded direction, with its flight and effects. */
  fireRecorded(shot: RunShot): boolean {
    if (this.fly || this.board.moves <= 0 || this.board.won) return false;
    this.swapsBeforeShot = shot.swaps;
    return this.fire({ x: shot.dx, y: shot.dy });
  }

  /**
   * Skips to the end of a recorded run: what flies or falls is done at once, and the shots left
   * are played on the board with no flight and no effects, as the rules took them.
   */
  skipRecorded(shots: readonly RunShot[]): boolean {
    this.fly = null;
    this.fx.length = 0;
    this.sparks.length = 0;
    this.halos.length = 0;
    this.glints.length = 0;
    this.words.length = 0;
    let ok = true;
    for (const shot of shots) {
      for (let i = 0; i < shot.swaps; i++) this.board.swap();
      this.armed = '';
      this.board.special = isBooster(shot.boost) ? shot.boost : '';
      if (!this.board.shootDirection({ x: shot.dx, y: shot.dy })) {
        this.board.special = '';
        ok = false;
        break;
      }
      this.run.push({ dx: shot.dx, dy: shot.dy, swaps: shot.swaps, boost: shot.boost });
    }
    this.hooks.changed();
    return ok;
  }

  /** The board's cells row by row: "." for none, the colour index, "*" after a star bubble. */
  cellsText(): string {
    return this.board.g
      .map((row) => row.map((cell) => (cell ? `${cell.c}${cell.k === Star ? '*' : ''}` : '.')).join(' '))
      .join('\n');
  }

  /** The same swap as a tap on the shooter. */
  swap(): void {
    if (!this.takesInput()) return;
    this.board.swap();
    this.swapsBeforeShot += 1;
    this.hooks.sound('ui');
    this.aiming = false;
  }
}

export function startPlay(level: LevelRecord, hooks: PlayHooks, env: Partial<ViewEnv> = {}): LevelView {
  return new LevelView(level, hooks, { ...pageEnv, ...env });
}
