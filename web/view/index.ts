// The play view: what the player sees and does inside a level.
export { LevelView, startPlay, restingCell, type BoosterId } from './view';
export type { ViewEnv } from './env';
