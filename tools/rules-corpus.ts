// Writes what the front end's rules make of a fixed set of levels and games, for the C++ rules to
// replay: every map level 1–1,000 and the daily level of 400 dates for each look (as the exact
// JSON text), and 2,000 games of random legal shots with swaps and both boosters (every shot's
// result and the final state). Usage: node tools/run-ts.mjs tools/rules-corpus.ts OUT_DIR
import { mkdirSync, writeFileSync, createWriteStream } from 'node:fs';
import { join } from 'node:path';
import {
  Board,
  LOOK_RULES,
  Rng,
  aimDirection,
  dailyLevel,
  selectLevel,
  type LevelRecord,
  type LookId,
  type ShotResult,
} from '../web/rules/index';

const AIM_MIN = -Math.PI + 0.12;
const AIM_MAX = -0.12;
const LOOKS = Object.keys(LOOK_RULES) as LookId[];
const MAP_LEVELS = 1000;
const DAILY_DATES = 400;
const GAMES = 2000;

const out = process.argv[2];
if (!out) {
  console.error('usage: rules-corpus.ts OUT_DIR');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

function dayKey(start: number, offset: number): string {
  return new Date(start + offset * 86_400_000).toISOString().slice(0, 10);
}
const FIRST_DAY = Date.UTC(2025, 11, 20);

const levels: string[] = [];
for (const look of LOOKS) {
  for (let n = 1; n <= MAP_LEVELS; n++) {
    levels.push(`map\t${look}\t${n}\t${JSON.stringify(selectLevel(n, LOOK_RULES[look]))}`);
  }
  for (let i = 0; i < DAILY_DATES; i++) {
    const day = dayKey(FIRST_DAY, i);
    const level = dailyLevel(day, LOOK_RULES[look].audience);
    levels.push(`daily\t${look}\t${day}\t${JSON.stringify(level)}`);
  }
}
writeFileSync(join(out, 'levels.tsv'), levels.join('\n') + '\n');

// Games: a seeded chooser, separate from the rules' own generators, picks the level and each move.
const chooser = new Rng(20261216);
const games = createWriteStream(join(out, 'games.jsonl'));
const state = (board: Board) => ({
  score: board.score,
  moves: board.moves,
  cur: board.cur,
  next: board.next,
  misses: board.misses,
  special: board.special,
  goals: board.goals.map((goal) => goal.have),
  won: board.won,
});
const result = (shot: ShotResult | null) => shot && {
  path: shot.path.flatMap((p) => [p.x, p.y]),
  at: [shot.at.row, shot.at.col],
  color: shot.color,
  popped: shot.popped.map((x) => [x.row, x.col, x.cell.c, x.cell.k]),
  dropped: shot.dropped.map((x) => [x.row, x.col, x.cell.c, x.cell.k]),
  pressed: shot.pressed,
  special: shot.special,
};

let shotsWritten = 0;
for (let game = 0; game < GAMES; game++) {
  const look = LOOKS[chooser.int(LOOKS.length)];
  const daily = chooser.next() < 0.3;
  const where = daily ? dayKey(FIRST_DAY, chooser.int(DAILY_DATES)) : 1 + chooser.int(300);
  const level: LevelRecord = daily
    ? dailyLevel(where as string, LOOK_RULES[look].audience)
    : selectLevel(where as number, LOOK_RULES[look]);
  const board = new Board(level);
  const shots: unknown[] = [];
  while (board.moves > 0 && !board.won) {
    let swaps = 0;
    while (chooser.next() < 0.12) {
      board.swap();
      swaps++;
    }
    let booster = '';
    const roll = chooser.next();
    if (roll < 0.04) booster = 'bomb';
    else if (roll < 0.08) booster = 'rainbow';
    if (booster) board.special = booster as 'bomb' | 'rainbow';
    const direction = aimDirection(AIM_MIN + chooser.next() * (AIM_MAX - AIM_MIN));
    const shot = board.shootDirection(direction);
    shots.push({ dx: direction.x, dy: direction.y, swaps, booster, result: result(shot), after: state(board) });
    shotsWritten++;
  }
  const won = board.won;
  const bonus = won ? board.bonus() : 0;
  const final = { won, bonus, score: board.score, stars: board.stars, moves: board.moves,
    par: board.par, grid: board.g.map((row) => row.map((cell) => (cell ? cell.c * 2 + cell.k : -1))) };
  games.write(JSON.stringify({ look, daily, where, shots, final }) + '\n');
}
games.end(() => {
  console.log(`rules corpus: ${levels.length} levels, ${GAMES} games, ${shotsWritten} shots in ${out}`);
});
