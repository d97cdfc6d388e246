// The bubble rules: seeded generator, level board, level generator and level selection.
export * from './types';
export * from './looks';
export { Rng } from './rng';
export { SQRT3, SHOOTER } from './geometry';
export { Board, aimDirection, type Grid } from './board';
export { makeLevel } from './level';
export { selectLevel, balanceValue, dailyLevel, dailyHash, type LevelLook } from './select';
