// Median time per call of the two rules operations the play view leans on: the aim guide's trace
// (every frame while aiming) and a shot.
import { Board, makeLevel, type LevelRecord } from '../../web/rules';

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
if (sink < 0) console.log(sink);
