// The thirteen season emblems, drawn in two colours around a centre at any size. The falling
// effects copy them from small sprites; the swatches of seasons and looks draw them directly.

/** The part of a 2D drawing surface the motifs use. */
export type Ctx2D = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'translate'
  | 'rotate'
  | 'beginPath'
  | 'closePath'
  | 'moveTo'
  | 'lineTo'
  | 'arc'
  | 'ellipse'
  | 'rect'
  | 'quadraticCurveTo'
  | 'bezierCurveTo'
  | 'fill'
  | 'stroke'
  | 'fillStyle'
  | 'strokeStyle'
  | 'lineWidth'
  | 'lineCap'
  | 'lineJoin'
  | 'globalAlpha'
>;

export const MOTIFS = [
  'snowflake',
  'firework',
  'crescent',
  'lantern',
  'blossom',
  'sun',
  'leaf',
  'pumpkin',
  'star',
  'heart',
  'gift',
  'bat',
  'confetti',
] as const;

/** Adds a closed star outline with n points, its first point straight up, to the current path. */
export function starPath(ctx: Ctx2D, cx: number, cy: number, R: number, n = 5, q = 0.45): void {
  for (let j = 0; j < 2 * n; j++) {
    const angle = -Math.PI / 2 + (j * Math.PI) / n;
    const r = j % 2 === 0 ? R : R * q;
    const x = cx + r * Math.cos(angle);
    const y = cy + r * Math.sin(angle);
    if (j === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.closePath();
}

const width = (px: number): number => Math.max(1, px);

function disc(ctx: Ctx2D, x: number, y: number, r: number): void {
  ctx.moveTo(x + r, y);
  ctx.arc(x, y, r, 0, Math.PI * 2);
}

/** An ellipse as its own closed piece of the current path, turned by `turn`. */
function oval(ctx: Ctx2D, x: number, y: number, rx: number, ry: number, turn = 0): void {
  ctx.moveTo(x + rx * Math.cos(turn), y + rx * Math.sin(turn));
  ctx.ellipse(x, y, rx, ry, turn, 0, Math.PI * 2);
}

function line(ctx: Ctx2D, x1: number, y1: number, x2: number, y2: number): void {
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
}

/** Rays from radius r1 to r2 at angles j × step. */
function rays(ctx: Ctx2D, count: number, step: number, r1: number, r2: number): void {
  for (let j = 0; j < count; j++) {
    const a = j * step;
    line(ctx, r1 * Math.cos(a), r1 * Math.sin(a), r2 * Math.cos(a), r2 * Math.sin(a));
  }
}

type Draw = (ctx: Ctx2D, s: number, a: string, b: string) => void;

const DRAW: Record<(typeof MOTIFS)[number], Draw> = {
  snowflake(ctx, s, a) {
    ctx.strokeStyle = a;
    ctx.lineWidth = width(0.14 * s);
    for (let k = 0; k < 6; k++) {
      ctx.rotate(Math.PI / 3);
      ctx.beginPath();
      line(ctx, 0, 0, 0, -s);
      line(ctx, 0, -0.55 * s, -0.28 * s, -0.8 * s);
      line(ctx, 0, -0.55 * s, 0.28 * s, -0.8 * s);
      ctx.stroke();
    }
  },
  firework(ctx, s, a, b) {
    ctx.strokeStyle = a;
    ctx.lineWidth = width(0.1 * s);
    ctx.beginPath();
    rays(ctx, 12, Math.PI / 6, 0.3 * s, 0.85 * s);
    ctx.stroke();
    ctx.fillStyle = b;
    ctx.beginPath();
    for (let j = 0; j < 12; j++) {
      const angle = (j * Math.PI) / 6 + 0.26;
      disc(ctx, s * Math.cos(angle), s * Math.sin(angle), 0.09 * s);
    }
    ctx.fill();
  },
  crescent(ctx, s, a, b) {
    ctx.fillStyle = a;
    ctx.beginPath();
    disc(ctx, 0, 0, 0.8 * s);
    disc(ctx, 0.35 * s, -0.18 * s, 0.66 * s);
    ctx.fill('evenodd');
    ctx.fillStyle = b;
    ctx.beginPath();
    starPath(ctx, 0.55 * s, -0.45 * s, 0.26 * s);
    ctx.fill();
  },
  lantern(ctx, s, a, b) {
    ctx.fillStyle = b;
    ctx.globalAlpha = 0.35;
    ctx.beginPath();
    disc(ctx, 0, 0.1 * s, 0.95 * s);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = a;
    ctx.lineWidth = width(0.08 * s);
    ctx.beginPath();
    line(ctx, 0, -s, 0, -0.75 * s);
    ctx.stroke();
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.moveTo(-0.3 * s, -0.75 * s);
    ctx.lineTo(0.3 * s, -0.75 * s);
    ctx.lineTo(0.42 * s, -0.55 * s);
    ctx.lineTo(-0.42 * s, -0.55 * s);
    ctx.closePath();
    ctx.fill();
    ctx.beginPath();
    oval(ctx, 0, 0.05 * s, 0.42 * s, 0.58 * s);
    ctx.fill();
    ctx.fillStyle = b;
    ctx.beginPath();
    oval(ctx, 0, 0.05 * s, 0.2 * s, 0.36 * s);
    ctx.fill();
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.rect(-0.3 * s, 0.6 * s, 0.6 * s, 0.12 * s);
    ctx.fill();
  },
  blossom(ctx, s, a, b) {
    ctx.fillStyle = a;
    for (let k = 0; k < 5; k++) {
      ctx.rotate((Math.PI * 2) / 5);
      ctx.beginPath();
      oval(ctx, 0, -0.5 * s, 0.32 * s, 0.48 * s);
      ctx.fill();
    }
    ctx.fillStyle = b;
    ctx.beginPath();
    disc(ctx, 0, 0, 0.22 * s);
    ctx.fill();
  },
  sun(ctx, s, a, b) {
    ctx.strokeStyle = b;
    ctx.lineWidth = width(0.12 * s);
    ctx.beginPath();
    rays(ctx, 10, Math.PI / 5, 0.62 * s, 0.95 * s);
    ctx.stroke();
    ctx.fillStyle = a;
    ctx.beginPath();
    disc(ctx, 0, 0, 0.48 * s);
    ctx.fill();
  },
  leaf(ctx, s, a, b) {
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.moveTo(0, -s);
    ctx.bezierCurveTo(0.9 * s, -0.5 * s, 0.7 * s, 0.5 * s, 0, 0.8 * s);
    ctx.bezierCurveTo(-0.7 * s, 0.5 * s, -0.9 * s, -0.5 * s, 0, -s);
    ctx.fill();
    ctx.strokeStyle = b;
    ctx.lineWidth = width(0.08 * s);
    ctx.beginPath();
    line(ctx, 0, -0.8 * s, 0, s);
    line(ctx, 0, -0.1 * s, 0.35 * s, -0.4 * s);
    line(ctx, 0, 0.25 * s, -0.35 * s, -0.05 * s);
    ctx.stroke();
  },
  pumpkin(ctx, s, a, b) {
    ctx.fillStyle = a;
    for (const x of [-0.42, 0.42, 0]) {
      ctx.beginPath();
      oval(ctx, x * s, 0.1 * s, 0.48 * s, 0.68 * s);
      ctx.fill();
    }
    ctx.strokeStyle = 'rgba(0,0,0,.25)';
    ctx.lineWidth = width(0.06 * s);
    ctx.beginPath();
    oval(ctx, -0.22 * s, 0.1 * s, 0.2 * s, 0.62 * s);
    oval(ctx, 0.22 * s, 0.1 * s, 0.2 * s, 0.62 * s);
    ctx.stroke();
    ctx.fillStyle = '#3a6b2a';
    ctx.beginPath();
    ctx.rect(-0.08 * s, -0.78 * s, 0.16 * s, 0.24 * s);
    ctx.fill();
    ctx.fillStyle = b;
    ctx.beginPath();
    starPath(ctx, -0.3 * s, 0, 0.14 * s, 3, 0.5);
    starPath(ctx, 0.3 * s, 0, 0.14 * s, 3, 0.5);
    ctx.fill();
    ctx.beginPath();
    ctx.moveTo(-0.4 * s, 0.32 * s);
    ctx.quadraticCurveTo(0, 0.62 * s, 0.4 * s, 0.32 * s);
    ctx.quadraticCurveTo(0, 0.46 * s, -0.4 * s, 0.32 * s);
    ctx.fill();
  },
  star(ctx, s, a, b) {
    ctx.fillStyle = a;
    ctx.beginPath();
    starPath(ctx, 0, 0, s);
    ctx.fill();
    ctx.fillStyle = b;
    ctx.beginPath();
    starPath(ctx, 0, 0, 0.4 * s);
    ctx.fill();
  },
  heart(ctx, s, a) {
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.moveTo(0, 0.85 * s);
    ctx.bezierCurveTo(-1.2 * s, 0, -0.6 * s, -0.95 * s, 0, -0.35 * s);
    ctx.bezierCurveTo(0.6 * s, -0.95 * s, 1.2 * s, 0, 0, 0.85 * s);
    ctx.fill();
  },
  gift(ctx, s, a, b) {
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.rect(-0.75 * s, -0.35 * s, 1.5 * s, 1.1 * s);
    ctx.fill();
    ctx.fillStyle = b;
    ctx.beginPath();
    ctx.rect(-0.12 * s, -0.35 * s, 0.24 * s, 1.1 * s);
    ctx.rect(-0.75 * s, -0.05 * s, 1.5 * s, 0.22 * s);
    ctx.fill();
    ctx.beginPath();
    oval(ctx, -0.25 * s, -0.5 * s, 0.25 * s, 0.15 * s, -0.5);
    oval(ctx, 0.25 * s, -0.5 * s, 0.25 * s, 0.15 * s, 0.5);
    ctx.fill();
  },
  bat(ctx, s, a) {
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.moveTo(0, -0.2 * s);
    ctx.quadraticCurveTo(-0.4 * s, -0.6 * s, -s, -0.3 * s);
    ctx.quadraticCurveTo(-0.75 * s, -0.1 * s, -0.8 * s, 0.2 * s);
    ctx.quadraticCurveTo(-0.5 * s, 0, -0.3 * s, 0.25 * s);
    ctx.quadraticCurveTo(0, 0.1 * s, 0.3 * s, 0.25 * s);
    ctx.quadraticCurveTo(0.5 * s, 0, 0.8 * s, 0.2 * s);
    ctx.quadraticCurveTo(0.75 * s, -0.1 * s, s, -0.3 * s);
    ctx.quadraticCurveTo(0.4 * s, -0.6 * s, 0, -0.2 * s);
    ctx.fill();
  },
  confetti(ctx, s, a) {
    ctx.fillStyle = a;
    ctx.beginPath();
    ctx.rect(-0.5 * s, -0.25 * s, s, 0.5 * s);
    ctx.fill();
  },
};

export function isMotif(name: string): name is (typeof MOTIFS)[number] {
  return (MOTIFS as readonly string[]).includes(name);
}

/**
 * Draws the named motif centred on (x, y) at size s in colour a, with b as its second colour.
 * An unknown name draws nothing. The surface's state is restored afterwards.
 */
export function drawMotif(ctx: Ctx2D, name: string, x: number, y: number, s: number, a: string, b: string = a): void {
  if (!isMotif(name)) return;
  ctx.save();
  ctx.translate(x, y);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  DRAW[name](ctx, s, a, b);
  ctx.restore();
}
