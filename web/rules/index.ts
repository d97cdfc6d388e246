// The bubble rules: seeded generator, level board, level generator and level selection.
export * from './types';
export * from './looks';
