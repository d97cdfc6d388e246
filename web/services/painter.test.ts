// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { paint, type PainterDeps } from './painter';

const palette = { base: '#111111', deep: '#222222', light: '#333333', accent: '#444444', glow: '#555555' };

function deps(ratio = 1): PainterDeps & { drawn: unknown[][] } {
  const drawn: unknown[][] = [];
  return {
    drawn,
    resolve: vi.fn((kind: string, id: string) => (kind === 'item' && id === 'aurora-board' ? { palette, motif: 'star', style: 'shop' } : null)),
    draw: (canvas, w, h, r, what) => {
      drawn.push([canvas.getAttribute('data-zq-paint'), w, h, r, what.motif]);
    },
    results: vi.fn((card: HTMLElement) => card.setAttribute('data-zq-more', '1')),
    ratio: () => ratio,
  };
}

describe('painter', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });

  it('paints each swatch once at up to twice its declared size', () => {
    document.body.innerHTML =
      '<canvas width="96" height="96" data-zq-paint="item:aurora-board"></canvas>' +
      '<canvas width="44" height="44" data-zq-paint="motif:nowhere"></canvas>';
    const d = deps(3);
    paint(document, d);
    const [known, unknown] = document.querySelectorAll('canvas');
    expect(d.drawn).toEqual([['item:aurora-board', 96, 96, 2, 'star']]);
    expect([known.width, known.height, known.style.width]).toEqual([192, 192, '96px']);
    // An id that matches nothing leaves the canvas blank, but it is handled all the same.
    expect(unknown.getAttribute('data-done')).toBe('1');
    expect(d.resolve).toHaveBeenCalledWith('motif', 'nowhere');
    paint(document, d);
    expect(d.drawn).toHaveLength(1);
  });

  it('uses a ratio of 1 where the platform reports none', () => {
    document.body.innerHTML = '<canvas width="56" height="56" data-zq-paint="item:aurora-board"></canvas>';
    const d = deps(0);
    paint(document, d);
    expect(document.querySelector('canvas')?.width).toBe(56);
  });

  it('sizes progress fills to a whole percent', () => {
    document.body.innerHTML = '<div data-zq-fill="0.3333"></div><div data-zq-fill="1.7"></div><div data-zq-fill="x"></div>';
    paint(document, deps());
    expect([...document.querySelectorAll<HTMLElement>('[data-zq-fill]')].map((f) => f.style.width)).toEqual(['33%', '100%', '0%']);
  });

  it('hands each new results card to the additions once', () => {
    document.body.innerHTML = '<div class="results"><h2>Level 3 complete!</h2></div>';
    const d = deps();
    paint(document, d);
    paint(document, d);
    expect(d.results).toHaveBeenCalledTimes(1);
  });

  it('does nothing but look when everything is marked', () => {
    document.body.innerHTML =
      '<div class="results" data-zq-more="1"></div><canvas data-zq-paint="item:x" data-done="1"></canvas><div data-zq-fill="1" data-done="1"></div>';
    const d = deps();
    const query = vi.spyOn(document, 'querySelectorAll');
    paint(document, d);
    expect(query).toHaveBeenCalledTimes(1);
    expect(d.resolve).not.toHaveBeenCalled();
    expect(d.results).not.toHaveBeenCalled();
  });
});
