// The page's side of the Sound engine: the real audio context, clock and timers, the gesture
// listeners that unlock audio, and the hint that this page plays music-like audio.
import type { AudioContextLike } from './audio';
import { makeSound } from './engine';
import type { SoundDeps, SoundEngine } from './engine';

type AudioContextClass = new () => AudioContextLike;

interface AudioWindow {
  AudioContext?: AudioContextClass;
  webkitAudioContext?: AudioContextClass;
}

export function browserSoundDeps(win: Window = window): SoundDeps {
  return {
    createContext() {
      const w = win as unknown as AudioWindow;
      const Ctx = w.AudioContext ?? w.webkitAudioContext;
      return Ctx ? new Ctx() : null;
    },
    now: () => win.performance.now(),
    setInterval: (run, ms) => win.setInterval(run, ms),
    clearInterval: (id) => win.clearInterval(id),
    random: Math.random,
  };
}

/** The gestures after which a page may start audio. */
export const UNLOCK_EVENTS = ['pointerdown', 'keydown', 'touchend'] as const;

export interface GestureTarget {
  addEventListener(type: string, listener: () => void, options: AddEventListenerOptions): void;
}

/**
 * Unlocks audio on every gesture, in the capture phase so it runs before any other handler of
 * the same gesture, and passive so it never delays scrolling. The listeners stay for good.
 */
export function unlockOnGestures(target: GestureTarget, engine: Pick<SoundEngine, 'unlock'>): void {
  for (const type of UNLOCK_EVENTS) target.addEventListener(type, () => engine.unlock(), { capture: true, passive: true });
}

interface SessionNavigator {
  audioSession?: { type: string };
}

/** Declares the audio as playback where the platform allows it; elsewhere nothing happens. */
export function declarePlayback(nav: object): void {
  try {
    const session = (nav as SessionNavigator).audioSession;
    if (session) session.type = 'playback';
  } catch {
    // A platform that refuses the declaration plays as it would anyway.
  }
}

/** The page's one Sound engine, listening for the first gesture. */
export function startPageSound(win: Window = window): SoundEngine {
  const engine = makeSound(browserSoundDeps(win));
  unlockOnGestures(win, engine);
  declarePlayback(win.navigator);
  return engine;
}
