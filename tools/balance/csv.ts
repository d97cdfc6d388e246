// levels.csv: one line per level and kind of player with every figure of the run.
import type { KindFigures } from './figures';
import { outlierReason, type Band, type LevelRow } from './outliers';
import { PLAYER_KINDS } from './players';

const HEADER = [
  'look', 'level', 'daily', 'balance', 'goal', 'need', 'colors', 'bubbles', 'moves', 'press',
  'player', 'games', 'wins', 'win_rate', 'avg_stars', 'avg_shots_left', 'avg_score', 'avg_shots',
  'press_rate', 'avg_presses', 'avg_boosters', 'band_low', 'band_high', 'outlier',
];

/** A field as CSV wants it: quoted when it holds a comma, a quote or a line break. */
function field(value: string | number): string {
  const text = typeof value === 'number' ? String(Number(value.toFixed(4))) : value;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function levelsCsv(rows: readonly LevelRow[], bands: Readonly<Record<string, Band>>): string {
  const lines = [HEADER.join(',')];
  for (const row of rows) {
    const band = bands[row.look];
    const reason = outlierReason(row, band) ?? '';
    for (const kind of PLAYER_KINDS) {
      const f: KindFigures = row.kinds[kind];
      lines.push(
        [
          row.look, row.label, row.daily ? 1 : 0, row.balance, row.goal, row.need, row.colors,
          row.bubbles, row.moves, row.press, kind, f.games, f.wins, f.winRate, f.avgStars,
          f.avgShotsLeft, f.avgScore, f.avgShots, f.pressRate, f.avgPresses, f.avgBoosters,
          band ? band[0] : '', band ? band[1] : '', reason,
        ]
          .map(field)
          .join(','),
      );
    }
  }
  return lines.join('\n') + '\n';
}
