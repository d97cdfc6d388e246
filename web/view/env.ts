// The edges the play view reaches through: timers, chance, offscreen surfaces, number display.
// A test hands its own; the page uses these defaults.
import type { MakeCanvas } from './sprites';

export interface ViewEnv {
  /** One-shot timer; the view never cancels one. */
  schedule: (run: () => void, ms: number) => void;
  /** Uniform in [0, 1), for effects only; the rules have their own seeded source. */
  random: () => number;
  makeCanvas: MakeCanvas;
  /** A number grouped the way the player's locale writes it. */
  formatNumber: (n: number) => string;
}

export const pageEnv: ViewEnv = {
  schedule: (run, ms) => {
    setTimeout(run, ms);
  },
  random: Math.random,
  makeCanvas: (width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  },
  formatNumber: (n) => n.toLocaleString(),
};
