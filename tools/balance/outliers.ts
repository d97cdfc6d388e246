// Levels a designer should look at: the human-like player's win rate leaves the look's target
// band, or no simulated player won a single game.
import type { KindFigures } from './figures';
import type { PlayerKind } from './players';

/** A range of win rates, 0 … 1. */
export type Band = [number, number];

export interface LevelRow {
  look: string;
  /** The map level number, or the day key of a daily level. */
  label: string;
  daily: boolean;
  /** The level's balance character, empty for daily levels and fixtures. */
  balance: string;
  n: number;
  goal: string;
  need: number;
  colors: number;
  bubbles: number;
  moves: number;
  press: number;
  kinds: Record<PlayerKind, KindFigures>;
}

export type OutlierReason = 'unwon' | 'below' | 'above';

export interface Outlier {
  row: LevelRow;
  reason: OutlierReason;
}

export const REASON_TEXT: Record<OutlierReason, string> = {
  unwon: 'no simulated player won',
  below: 'human-like win rate below the band',
  above: 'human-like win rate above the band',
};

/** Why a level is an outlier, or null when it is not; an unwinnable level says so first. */
export function outlierReason(row: LevelRow, band: Band | undefined): OutlierReason | null {
  if (row.kinds.greedy.wins === 0 && row.kinds.human.wins === 0) return 'unwon';
  if (!band) return null;
  const rate = row.kinds.human.winRate;
  if (rate < band[0]) return 'below';
  if (rate > band[1]) return 'above';
  return null;
}

export function findOutliers(rows: readonly LevelRow[], bands: Readonly<Record<string, Band>>): Outlier[] {
  const out: Outlier[] = [];
  for (const row of rows) {
    const reason = outlierReason(row, bands[row.look]);
    if (reason) out.push({ row, reason });
  }
  return out;
}
