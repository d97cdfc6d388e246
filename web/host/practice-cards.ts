// The cards of a practice run of a past day's daily level: its start card and its results cards.
// Each says in the player's words that practice earns nothing and goes on no board, and shows the
// practice best kept on this device.
import { goalsBlock, shade, starsRow } from './cards';
import type { CardGoal } from './cards';
import { esc } from './escape';
import { groupDigits } from './format';
import { dayLabel } from './practice';

export const PRACTICE_LINE = 'Practice: no rewards, no streak, no board entry';

const practiceLine = `<div class="m3-sub m3-practice">${PRACTICE_LINE}</div>`;

function bestLine(best: number | null, isNew = false): string {
  if (isNew) return `<div class="m3-sub m3-pbest">New practice best!</div>`;
  return best === null ? '' : `<div class="m3-sub m3-pbest">Your practice best: ${groupDigits(best)}</div>`;
}

export interface PracticeStartData {
  day: string;
  goals: CardGoal[];
  shots: number;
  moveWord: string;
  best: number | null;
  hint?: string;
}

export function practiceStartCardHtml(d: PracticeStartData): string {
  return shade(
    `<div class="m3-card practice"><h2>Practice</h2>` +
      `<div class="m3-sub">Daily level of ${esc(dayLabel(d.day))}</div>` +
      goalsBlock(d.goals) +
      (d.hint ? `<div class="m3-sub m3-hint">${esc(d.hint)}</div>` : '') +
      `<div class="m3-sub">${groupDigits(d.shots)} ${esc(d.moveWord)}</div>` +
      practiceLine +
      bestLine(d.best) +
      `<button class="m3-btn green big" data-a="gopractice">Play</button>` +
      `<button class="m3-link" data-a="close">Back to map</button></div>`,
  );
}

export interface PracticeEndData {
  day: string;
  score: number;
  /** The best after this run, and whether this run set it. */
  best: number;
  isNew: boolean;
}

export function practiceWinCardHtml(d: PracticeEndData & { stars: number }): string {
  return shade(
    `<div class="m3-card results win practice"><h2>Practice done!</h2>` +
      starsRow(d.stars, 'big anim') +
      `<div class="big-score">${groupDigits(d.score)}</div>` +
      practiceLine +
      bestLine(d.best, d.isNew) +
      `<button class="m3-btn green big" data-a="close">Back to map</button>` +
      `<button class="m3-link" data-a="retry">Play again</button></div>`,
  );
}

export function practiceLoseCardHtml(d: PracticeEndData & { moveWord: string; left: CardGoal[] }): string {
  return shade(
    `<div class="m3-card results lose practice"><h2>Out of ${esc(d.moveWord)}</h2>` +
      `<div class="m3-sub">So close! Still to do:</div>` +
      goalsBlock(d.left) +
      practiceLine +
      `<div class="m3-sub">Score: ${groupDigits(d.score)}</div>` +
      bestLine(d.best, d.isNew) +
      `<button class="m3-btn green big" data-a="retry">Try again</button>` +
      `<button class="m3-link" data-a="close">Back to map</button></div>`,
  );
}
