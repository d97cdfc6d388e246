// One unit of work: every game of one level for both kinds of player. Jobs are plain records so
// they cross to worker threads as they are, and a job's figures never depend on which thread ran it.
import type { LevelRecord } from '../../web/rules';
import { playGame } from './game';
import { summarise, type KindFigures } from './figures';
import { PLAYER_KINDS, type PlayerKind, type PlayerOptions, type Stock } from './players';

export interface Job {
  id: number;
  /** Look id, or any name for a level that belongs to no look (a fixture). */
  look: string;
  /** The map level number, or the day key of a daily level. */
  label: string;
  level: LevelRecord;
  games: number;
  seed: number;
  player: PlayerOptions;
  stock: Stock;
}

export interface JobFigures {
  id: number;
  kinds: Record<PlayerKind, KindFigures>;
}

/** A 32-bit seed from the run's seed and a text naming one game (FNV-1a over the text). */
export function gameSeed(seed: number, name: string): number {
  let h = (2166136261 ^ seed) >>> 0;
  for (let i = 0; i < name.length; i++) h = Math.imul(h ^ name.charCodeAt(i), 16777619) >>> 0;
  return h;
}

export function runJob(job: Job): JobFigures {
  const kinds = {} as Record<PlayerKind, KindFigures>;
  for (const kind of PLAYER_KINDS) {
    const results = [];
    for (let g = 0; g < job.games; g++) {
      const seed = gameSeed(job.seed, `${job.look}/${job.label}/${kind}/${g}`);
      results.push(playGame(job.level, kind, seed, job.player, job.stock));
    }
    kinds[kind] = summarise(results);
  }
  return { id: job.id, kinds };
}

/** How much work a job is, roughly, for the estimate of the time left: shots times bubbles. */
export function jobWeight(job: Job): number {
  let bubbles = 0;
  for (const row of job.level.rows) for (const cell of row) if (cell) bubbles++;
  return job.games * Math.max(1, job.level.moves) * (10 + bubbles);
}
