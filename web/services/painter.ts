// Runs after every change of the document's elements: hands each new results card to the
// results additions, draws each new swatch canvas once and sizes each new progress fill. It only
// asks for what is still unmarked, so a change elsewhere costs three lookups.
import type { Palette } from './calendar';

export interface Paintable {
  palette: Palette;
  motif: string;
  style: string;
}

export interface PainterDeps {
  /** What a painting request draws, or null to leave the canvas blank. */
  resolve(kind: string, id: string): Paintable | null;
  /** Draws at the declared size w × h, scaled by ratio into the canvas's buffer. */
  draw(canvas: HTMLCanvasElement, w: number, h: number, ratio: number, what: Paintable): void;
  results(card: HTMLElement): void;
  /** The device pixel ratio, at most 2 is used. */
  ratio(): number;
}

const RESULTS = '.results:not([data-zq-more])';
const CANVASES = 'canvas[data-zq-paint]:not([data-done])';
const FILLS = '[data-zq-fill]:not([data-done])';
/** One walk of the document finds all three kinds. */
const UNMARKED = `${RESULTS}, ${CANVASES}, ${FILLS}`;

export function paint(root: ParentNode, deps: PainterDeps): void {
  const found = root.querySelectorAll<HTMLElement>(UNMARKED);
  if (found.length === 0) return;
  const cards: HTMLElement[] = [];
  const canvases: HTMLCanvasElement[] = [];
  const fills: HTMLElement[] = [];
  found.forEach((el) => {
    if (el.matches(RESULTS)) cards.push(el);
    if (el.matches(CANVASES)) canvases.push(el as HTMLCanvasElement);
    else if (el.matches(FILLS)) fills.push(el);
  });
  cards.forEach((card) => deps.results(card));
  if (canvases.length > 0) {
    const ratio = Math.min(2, deps.ratio() || 1);
    canvases.forEach((canvas) => {
      canvas.setAttribute('data-done', '1');
      const request = canvas.getAttribute('data-zq-paint') ?? '';
      const colon = request.indexOf(':');
      const kind = colon < 0 ? request : request.slice(0, colon);
      const id = colon < 0 ? '' : request.slice(colon + 1);
      const w = Number(canvas.getAttribute('width')) || 0;
      const h = Number(canvas.getAttribute('height')) || 0;
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      const what = deps.resolve(kind, id);
      if (what) deps.draw(canvas, w, h, ratio, what);
    });
  }
  fills.forEach((fill) => {
    fill.setAttribute('data-done', '1');
    const fraction = Number(fill.getAttribute('data-zq-fill'));
    const clamped = Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
    fill.style.width = `${Math.round(clamped * 100)}%`;
  });
}
