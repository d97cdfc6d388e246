// The background tune: four chords (A minor, D minor, G major, C major) as eighth notes at
// 72 beats per minute, a bass on every other step and a broken-chord arpeggio on every step.

/** Length of one step in seconds: an eighth note at 72 bpm. */
export const STEP = 60 / 72 / 2;
/** How far ahead of the audio clock the scheduler writes notes. */
export const LOOK_AHEAD = 0.25;
/** How often the scheduler runs, in milliseconds. */
export const SCHEDULE_MS = 60;
/** The first step sounds this long after the tune is started. */
export const START_DELAY = 0.1;

export const CHORDS: ReadonlyArray<readonly [number, number, number]> = [
  [57, 60, 64],
  [62, 65, 69],
  [55, 59, 62],
  [60, 64, 67],
];
const ARPEGGIO = [0, 1, 2, 1, 2, 1, 0, 2];

export const midiHz = (note: number): number => 440 * 2 ** ((note - 69) / 12);

export interface TuneNote {
  freq: number;
  d: number;
  wave: 'sine' | 'triangle';
  peak: number;
}

/** The notes that start at a step: a chord lasts eight steps, the four chords then repeat. */
export function tuneStep(step: number): TuneNote[] {
  const chord = CHORDS[Math.floor(step / 8) % 4];
  const p = step % 8;
  const notes: TuneNote[] = [];
  if (p % 2 === 0) notes.push({ freq: midiHz(chord[0] - 24), d: 1.8 * STEP, wave: 'triangle', peak: 0.5 });
  notes.push({ freq: midiHz(chord[ARPEGGIO[p]] + 12), d: 1.6 * STEP, wave: 'sine', peak: 0.16 });
  return notes;
}
