// Plans a level for keyboard play. A shot's outcome depends only on the cell it settles in, so
// the plan names cells: for each shot the range of aims whose trace ends in that cell. The page
// test turns the aim with held keys until the game's own target circle sits on that cell.
import type { Page } from '@playwright/test';
import { Board } from '../../web/rules';
import type { LevelRecord } from '../../web/rules';
import { AIM_MAX, AIM_MIN } from '../../web/view/aim';
import { screenOf } from './plan';

export interface KeyShot {
  row: number;
  col: number;
  /** The aims that settle in that cell, and the middle one the plan fires at. */
  from: number;
  to: number;
  aim: number;
}

const SCAN_STEP = 0.002;
/** Ranges narrower than this are passed over when a wider one makes progress too. */
const WIDE = 0.12;

function replayAims(level: LevelRecord, aims: number[]): Board | null {
  const board = new Board(level);
  for (const aim of aims) if (!board.shoot(aim)) return null;
  return board;
}

/** The ranges of aim, scanned across the whole climb, that end in one cell each. */
export function aimRanges(board: Board): KeyShot[] {
  const out: KeyShot[] = [];
  let open: KeyShot | null = null;
  for (let a = AIM_MIN; a <= AIM_MAX + 1e-9; a += SCAN_STEP) {
    const cell = board.trace(a).cell;
    if (open && cell && cell.row === open.row && cell.col === open.col) {
      open.to = a;
      continue;
    }
    if (open) out.push(open);
    open = cell ? { row: cell.row, col: cell.col, from: a, to: a, aim: a } : null;
  }
  if (open) out.push(open);
  for (const r of out) r.aim = (r.from + r.to) / 2;
  return out;
}

const progress = (b: Board) => b.goals.reduce((sum, g) => sum + Math.min(g.have, g.need), 0);

/** A winning sequence (greedy on goal progress), preferring wide ranges of aim. */
export function planKeyShots(level: LevelRecord): KeyShot[] {
  const shots: KeyShot[] = [];
  for (;;) {
    const now = replayAims(level, shots.map((s) => s.aim));
    if (!now) throw new Error('plan went astray');
    if (now.won || now.moves <= 0) break;
    let best: { shot: KeyShot; value: number } | null = null;
    for (const range of aimRanges(now)) {
      // Slivers between two cells are too narrow to stop in by holding a key.
      if (range.to - range.from < 0.05) continue;
      const after = replayAims(level, [...shots.map((s) => s.aim), range.aim]);
      if (!after) continue;
      const wide = range.to - range.from >= WIDE ? 1e7 : 0;
      const value = wide + progress(after) * 1000 + after.score + (range.to - range.from);
      if (!best || value > best.value) best = { shot: range, value };
    }
    if (!best) throw new Error('no shot possible');
    shots.push(best.shot);
  }
  if (!replayAims(level, shots.map((s) => s.aim))?.won) throw new Error(`could not plan a win for level ${level.n}`);
  return shots;
}

/** The window point of a cell's centre once `shots` have been fired. */
export function cellCentre(level: LevelRecord, shots: KeyShot[], shot: KeyShot, W: number, H: number): { x: number; y: number; R: number } {
  const board = replayAims(level, shots.map((s) => s.aim));
  if (!board) throw new Error('plan went astray');
  const s = screenOf(W, H);
  const p = board.pos(shot.row, shot.col);
  return { x: s.ox + p.x * s.R, y: s.oy + p.y * s.R, R: s.R };
}

/**
 * Waits, frame by frame in the page, until the game's dashed target circle is drawn around the
 * window point (x, y): most points of a ring just inside the circle are near white.
 */
export async function waitForTarget(page: Page, at: { x: number; y: number; R: number }, timeout: number): Promise<boolean> {
  try {
    await page.waitForFunction(
      ({ x, y, R }) => {
        const canvas = document.getElementById('game') as HTMLCanvasElement;
        const ctx = canvas.getContext('2d');
        if (!ctx) return false;
        const ratio = canvas.width / canvas.clientWidth;
        const left = Math.floor((x - R) * ratio);
        const top = Math.floor((y - R) * ratio);
        const side = Math.ceil(2 * R * ratio) + 1;
        const box = ctx.getImageData(left, top, side, side).data;
        let white = 0;
        const n = 48;
        for (let i = 0; i < n; i++) {
          const a = (i / n) * Math.PI * 2;
          // Just inside and on the circle, so a two-pixel outline is met whatever the rounding.
          for (const f of [0.88, 0.92, 0.96]) {
            const px = Math.floor((x + f * R * Math.cos(a)) * ratio) - left;
            const py = Math.floor((y + f * R * Math.sin(a)) * ratio) - top;
            const k = 4 * (py * side + px);
            const [r, g, b] = [box[k], box[k + 1], box[k + 2]];
            if (r > 140 && g > 140 && b > 160 && Math.abs(r - b) < 60) {
              white++;
              break;
            }
          }
        }
        // A dashed circle lights about half the ring; nothing else near an empty cell is white.
        return white >= 14;
      },
      at,
      { polling: 'raf', timeout },
    );
    return true;
  } catch {
    return false;
  }
}
