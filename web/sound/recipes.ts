// Every effect the game plays, as plain data: tones and noise bursts. The engine turns each part
// into fresh audio nodes. Times are seconds on the audio clock, frequencies hertz.

export type Wave = 'sine' | 'square' | 'triangle';

export interface TonePart {
  kind: 'tone';
  f0: number;
  /** Glide target, reached at the end; absent for a steady pitch. */
  f1?: number;
  d: number;
  wave: Wave;
  peak: number;
  delay: number;
}

export interface NoisePart {
  kind: 'noise';
  d: number;
  level: number;
  /** Centre of the band-pass filter. */
  freq: number;
}

export type SoundPart = TonePart | NoisePart;

export type SoundName = 'ui' | 'nope' | 'start' | 'win' | 'lose' | 'star' | 'pop' | 'bomb' | 'swap' | 'ice' | 'make';

const tone = (f0: number, f1: number | undefined, d: number, wave: Wave, peak: number, delay = 0): TonePart => ({
  kind: 'tone',
  f0,
  ...(f1 === undefined ? {} : { f1 }),
  d,
  wave,
  peak,
  delay,
});

/** Notes played one after another: the k-th at k × gap seconds. */
const run = (freqs: number[], d: number, peak: number, gap: number): TonePart[] =>
  freqs.map((f, k) => tone(f, undefined, d, 'triangle', peak, gap * k));

/** The pop rises with the size of the pop; n counts pairs of bubbles, levels 1 to 8. */
function popParts(n: number): SoundPart[] {
  const level = n > 0 ? Math.min(8, n) : 1;
  const f = 520 * 1.122 ** (level - 1);
  return [tone(f, 1.5 * f, 0.09, 'sine', 0.13), tone(2 * f, 2.5 * f, 0.05, 'triangle', 0.05, 0.02)];
}

const RECIPES: Record<SoundName, (n: number) => SoundPart[]> = {
  ui: () => [tone(740, undefined, 0.05, 'triangle', 0.07)],
  nope: () => [tone(220, 180, 0.08, 'square', 0.05), tone(200, 160, 0.08, 'square', 0.05, 0.09)],
  start: () => run([392, 523, 659], 0.12, 0.1, 0.07),
  win: () => run([523, 659, 784, 1047, 784, 1047, 1319], 0.25, 0.13, 0.11),
  lose: () => run([392, 330, 262], 0.3, 0.1, 0.16),
  star: (n) => [tone(784 * 1.26 ** n, undefined, 0.25, 'triangle', 0.15)],
  pop: popParts,
  bomb: () => [tone(140, 40, 0.3, 'sine', 0.3), { kind: 'noise', d: 0.25, level: 0.3, freq: 600 }],
  swap: () => [tone(420, 620, 0.06, 'sine', 0.08)],
  ice: () => [{ kind: 'noise', d: 0.08, level: 0.15, freq: 6000 }, tone(1800, 2400, 0.05, 'sine', 0.05)],
  make: () => [
    tone(880, 880 * 1.2, 0.1, 'triangle', 0.1),
    tone(1320, 1320 * 1.2, 0.1, 'triangle', 0.1, 0.05),
  ],
};

/** The parts of a named effect; a name the game does not know plays nothing. */
export function recipe(name: string, n = 0): SoundPart[] {
  return Object.hasOwn(RECIPES, name) ? RECIPES[name as SoundName](n) : [];
}

/** Effects that may not repeat faster than this many milliseconds. */
export const THROTTLE_MS: Partial<Record<SoundName, number>> = { ice: 60 };
