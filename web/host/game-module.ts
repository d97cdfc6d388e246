// The record through which the host drives the bubble game.
import { makeLevel } from '../rules';
import { startPlay } from '../view';
import { BOOSTERS, HOW, MOVE_WORD, goalHint, goalIcon, goalText } from './game-texts';
import type { GameModule } from './types';

export const GAME_MODULE: GameModule = {
  makeLevel,
  start: startPlay,
  boosters: BOOSTERS,
  goalText,
  goalHint,
  goalIcon: (goal) => goalIcon(goal),
  moveWord: MOVE_WORD,
  how: HOW,
};
