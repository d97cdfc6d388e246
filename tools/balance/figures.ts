// The figures of one level for one kind of player, summed over its games.
import type { GameResult } from './game';

export interface KindFigures {
  games: number;
  wins: number;
  /** Share of games won, 0 … 1. */
  winRate: number;
  /** Stars per game, a lost game counting 0. */
  avgStars: number;
  avgShotsLeft: number;
  avgScore: number;
  avgShots: number;
  /** Share of games in which the ceiling came down at least once, 0 … 1. */
  pressRate: number;
  avgPresses: number;
  avgBoosters: number;
}

export function summarise(results: readonly GameResult[]): KindFigures {
  const games = results.length;
  const sum = (pick: (r: GameResult) => number) => results.reduce((total, r) => total + pick(r), 0);
  const mean = (pick: (r: GameResult) => number) => (games === 0 ? 0 : sum(pick) / games);
  const wins = sum((r) => (r.won ? 1 : 0));
  return {
    games,
    wins,
    winRate: games === 0 ? 0 : wins / games,
    avgStars: mean((r) => r.stars),
    avgShotsLeft: mean((r) => r.shotsLeft),
    avgScore: mean((r) => r.score),
    avgShots: mean((r) => r.shots),
    pressRate: mean((r) => (r.presses > 0 ? 1 : 0)),
    avgPresses: mean((r) => r.presses),
    avgBoosters: mean((r) => r.boostersUsed),
  };
}
