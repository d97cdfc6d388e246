// Synthesised sound effects and the background tune.
export { makeSound } from './engine';
export type { SoundDeps, SoundEngine } from './engine';
export type { AudioContextLike } from './audio';
export { recipe } from './recipes';
export type { SoundName, SoundPart } from './recipes';
export { browserSoundDeps, declarePlayback, startPageSound, unlockOnGestures } from './browser';
