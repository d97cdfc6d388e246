// What the player hears and reads when a shot lands, from the shot's outcome alone.

export interface Cue {
  name: string;
  n?: number;
}

export interface LandingCues {
  /** Sounds to play at the landing, in order. */
  now: Cue[];
  /** Falling bubbles get their own sound a moment later. */
  later: Cue | null;
  words: { text: string; big: boolean }[];
}

/** How long after the landing the falling bubbles are heard. */
export const MAKE_DELAY_MS = 250;

/** The pop sound climbs with the size of the pop, two bubbles a step, up to step 8. */
export const popLevel = (popped: number): number => Math.min(8, Math.ceil(popped / 2));

export function landingCues(popped: number, dropped: number, special: string, pressed: boolean): LandingCues {
  const now: Cue[] = [];
  const words: { text: string; big: boolean }[] = [];
  if (popped > 0) {
    now.push({ name: 'pop', n: popLevel(popped) });
    if (special === 'bomb') now.push({ name: 'bomb' });
  } else {
    now.push({ name: 'swap' });
  }
  const gone = popped + dropped;
  if (gone >= 12) words.push({ text: 'Amazing!', big: true });
  else if (gone >= 7) words.push({ text: 'Great!', big: false });
  if (pressed) {
    words.push({ text: 'Watch out!', big: false });
    now.push({ name: 'nope' });
  }
  return { now, later: dropped > 0 ? { name: 'make' } : null, words };
}
