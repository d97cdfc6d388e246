// Median time per call of the two rules operations the play view leans on: the aim guide's trace
// (every frame while aiming) and a shot; then a realistic workload, the balance tool's simulated
// players playing whole levels, each shot chosen over a fan of traced aims and tried shots.
import { Board, LOOK_RULES, makeLevel, selectLevel, type LevelRecord, type LookId } from '../../web/rules';
import { playGame } from '../../tools/balance/game';
import { PLAYER_DEFAULTS, PLAYER_KINDS } from '../../tools/balance/players';

const TRACE_TARGET_US = 50;

/** Runs `batch` calls per sample and returns the median microseconds per call. */
function medianPerCall(samples: number, batch: number, prepare: () => () => void): number {
  const times: number[] = [];
  for (let s = 0; s < samples; s++) {
    const calls = Array.from({ length: batch }, prepare);
    const start = performance.now();
    for (const call of calls) call();
    times.push(((performance.now() - start) * 1000) / batch);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const emptyLevel: LevelRecord = { ...makeLevel(1, 'teen', 88), rows: [] };
const emptyBoard = new Board(emptyLevel);
const worst = emptyBoard.trace(0);
// Each step climbs a quarter unit along a path of slope 0.05.
const worstSteps = Math.round(
  (worst.path[0].y - worst.path[worst.path.length - 1].y) / ((0.25 * 0.05) / Math.hypot(1, 0.05)),
);
let sink = 0;

const traceUs = medianPerCall(200, 50, () => () => {
  sink += emptyBoard.trace(0).path.length;
});

// The aim guide over a mid-ladder level.
const typical = makeLevel(45, 'teen', 88);
const typicalBoard = new Board(typical);
let sweep = 0;
const aimUs = medianPerCall(200, 50, () => {
  const angle = -Math.PI + 0.12 + ((sweep++ * 0.37) % (Math.PI - 0.24));
  return () => {
    sink += typicalBoard.trace(angle).path.length;
  };
});

// A typical shot: a mid-ladder level, aimed at one of a spread of angles.
let aim = 0;
const shootUs = medianPerCall(200, 50, () => {
  const board = new Board(typical);
  const angle = -Math.PI / 2 + Math.sin(aim++ * 1.7) * 1.2;
  return () => {
    sink += board.shoot(angle)?.popped.length ?? 0;
  };
});

const fmt = (us: number) => `${us.toFixed(2)} µs`;
console.log(`trace, empty grid, least steep climb (${worstSteps} steps, ${worst.path.length - 2} bounces): median ${fmt(traceUs)} per call (target < ${TRACE_TARGET_US} µs)`);
console.log(`trace, level 45 of Gems, aims across the range: median ${fmt(aimUs)} per call`);
console.log(`shoot, level 45 of Gems, varied aims: median ${fmt(shootUs)} per call`);

// Whole games: every seventh level of each look (so every fifth and tenth level comes up in
// proportion), one game per kind of player.
const looks: LookId[] = ['pop', 'bubble', 'orb'];
let games = 0;
let shots = 0;
const gameMs: number[] = [];
const cpuStart = process.cpuUsage();
const wallStart = performance.now();
for (const look of looks) {
  for (let n = 3; n <= 200; n += 7) {
    const level = selectLevel(n, LOOK_RULES[look]);
    for (const kind of PLAYER_KINDS) {
      const start = performance.now();
      const result = playGame(level, kind, n, PLAYER_DEFAULTS, { bomb: 0, rainbow: 0 });
      gameMs.push(performance.now() - start);
      games += 1;
      shots += result.shots;
    }
  }
}
const cpu = process.cpuUsage(cpuStart);
const cpuMs = (cpu.user + cpu.system) / 1000;
const wallMs = performance.now() - wallStart;
gameMs.sort((a, b) => a - b);
// The default balance run plays 3 looks × 200 levels × 20 games × 2 kinds of player.
const fullRunCpuS = ((3 * 200 * 20 * 2) / games) * (cpuMs / 1000);
console.log(
  `simulated players, ${games} games over every seventh level of each look (${shots} shots): ` +
    `${(cpuMs / shots).toFixed(2)} ms of processor time per shot, median ${gameMs[gameMs.length >> 1].toFixed(1)} ms per game ` +
    `(wall ${(wallMs / 1000).toFixed(1)} s, processor ${(cpuMs / 1000).toFixed(1)} s)`,
);
console.log(`  so the default balance run needs about ${Math.round(fullRunCpuS)} s of processor time (${Math.round(fullRunCpuS / 2)} s on two idle cores)`);
if (sink < 0) console.log(sink);
