// One level played to its end by one simulated player, the way the game ends it: a win turns the
// shots left into points before the stars are counted.
import { Board, type LevelRecord } from '../../web/rules';
import { Player, type PlayerKind, type PlayerOptions, type Stock } from './players';

export interface GameResult {
  won: boolean;
  stars: number;
  /** Shots left when play ended, before a win's bonus turns them into points. */
  shotsLeft: number;
  score: number;
  shots: number;
  presses: number;
  boostersUsed: number;
}

/** Refused shots in a row after which the player gives up; a shaky hand rarely misses twice. */
const MAX_REFUSED = 20;

export function playGame(
  level: LevelRecord,
  kind: PlayerKind,
  seed: number,
  options: PlayerOptions,
  stock: Stock,
): GameResult {
  const board = new Board(level);
  const player = new Player(kind, board, seed, options, stock);
  let shots = 0;
  let presses = 0;
  let boostersUsed = 0;
  let refused = 0;
  while (board.moves > 0 && !board.won && refused < MAX_REFUSED) {
    const move = player.choose();
    if (!move) break;
    if (move.swap) board.swap();
    board.special = move.special;
    const shot = board.shoot(move.angle);
    if (!shot) {
      // The board keeps an armed booster for the next shot; the player chooses again anyway.
      board.special = '';
      refused++;
      continue;
    }
    refused = 0;
    shots++;
    if (shot.pressed) presses++;
    if (shot.special !== '') {
      player.spent(shot.special);
      boostersUsed++;
    }
  }
  const won = board.won;
  const shotsLeft = Math.max(0, board.moves);
  if (won) board.bonus();
  return { won, stars: board.stars, shotsLeft, score: board.score, shots, presses, boostersUsed };
}
