// Markup of the two heads-up displays: the map's top bar and buttons, and the play display with
// shots, goals, score bar and boosters. Built whole as text on every change, never per frame.
import { esc } from './escape';
import { groupDigits } from './format';

export interface MapHudData {
  title: string;
  subtitle: string;
  lookName: string;
  totalStars: number;
  top: number;
  dailyDone: boolean;
  streak: number;
  /** The player services' menu bar, markup as they build it. */
  menu: string;
}

export function mapHudHtml(d: MapHudData): string {
  const streak = d.streak > 0 ? ` · ${groupDigits(d.streak)}🔥` : '';
  return (
    `<div class="m3-top">` +
    `<div class="m3-title"><b>${esc(d.title)}</b><small>${esc(d.subtitle)}</small></div>` +
    `<div class="m3-pills">` +
    `<button class="m3-pill m3-var-btn" data-a="looks">🎨 ${esc(d.lookName)}</button>` +
    `<span class="m3-pill"><i class="m3-star"></i>${groupDigits(d.totalStars)}</span>` +
    `<button class="m3-round" data-a="settings" aria-label="Settings">⚙</button>` +
    `</div></div>` +
    `<div class="m3-zq">${d.menu}</div>` +
    `<div class="m3-bottom">` +
    `<button class="m3-btn yellow" data-a="play">Play level ${groupDigits(d.top)}</button>` +
    `<button class="m3-btn blue${d.dailyDone ? ' done' : ''}" data-a="daily">Daily${streak}</button>` +
    `</div>`
  );
}

export interface GoalChip {
  /** Icon markup, already rewritten to the look's pictures. */
  icon: string;
  have: number;
  need: number;
}

export interface BoosterButton {
  id: string;
  icon: string;
  count: number;
  armed: boolean;
  /** Shown but not pressable (a watched run's boosters). */
  locked?: boolean;
}

export interface PlayHudData {
  moves: number;
  moveWord: string;
  goals: GoalChip[];
  score: number;
  /** The played level's three star thresholds. */
  thresholds: number[];
  boosters: BoosterButton[];
}

/** Percentages of the score bar: the fill and each threshold's tick, scaled to 1.1 × the third. */
export function scoreBar(score: number, thresholds: number[]): { fill: number; ticks: number[] } {
  const scale = 1.1 * (thresholds[2] ?? 0);
  const pct = (v: number) => (scale > 0 ? Math.min(100, (v / scale) * 100) : 0);
  return { fill: pct(score), ticks: thresholds.map(pct) };
}

const percent = (x: number) => `${Math.round(x * 100) / 100}%`;

/**
 * Hands the score bar's percentages to the style rules as `--p` and `--x`. They travel in data
 * attributes because the desktop's content policy drops style attributes from markup, while
 * setting a style property from the script is allowed everywhere.
 */
export function applyBarVars(root: ParentNode): void {
  for (const el of root.querySelectorAll<HTMLElement>('[data-p]')) el.style.setProperty('--p', el.dataset.p ?? '');
  for (const el of root.querySelectorAll<HTMLElement>('[data-x]')) el.style.setProperty('--x', el.dataset.x ?? '');
}

export function playHudHtml(d: PlayHudData): string {
  const goals = d.goals
    .map((g) => {
      const done = g.have >= g.need;
      const left = done ? '✓' : groupDigits(g.need - g.have);
      return `<div class="m3-goal${done ? ' done' : ''}">${g.icon}<b>${left}</b></div>`;
    })
    .join('');
  const bar = scoreBar(d.score, d.thresholds);
  const ticks = d.thresholds
    .map((t, i) => {
      const on = d.score >= t ? ' on' : '';
      return `<i class="m3-tick${on}" data-x="${percent(bar.ticks[i])}"></i>`;
    })
    .join('');
  const boosters = d.boosters
    .map((b) => {
      const on = b.armed ? ' on' : '';
      const disabled = b.count <= 0 || b.locked ? ' disabled' : '';
      const name = `${b.id.charAt(0).toUpperCase()}${b.id.slice(1)}, ${groupDigits(b.count)} left`;
      return (
        `<button class="m3-bst${on}" data-a="boost" data-b="${esc(b.id)}" aria-label="${esc(name)}" ` +
        `aria-pressed="${b.armed}"${disabled}>` +
        `<span class="m3-ico">${esc(b.icon)}</span><b>${groupDigits(b.count)}</b></button>`
      );
    })
    .join('');
  return (
    `<div class="m3-top">` +
    `<button class="m3-round" data-a="pause" aria-label="Pause">❚❚</button>` +
    `<div class="m3-moves"><b>${groupDigits(Math.max(0, d.moves))}</b><small>${esc(d.moveWord)}</small></div>` +
    `<div class="m3-goalbar">${goals}</div>` +
    `</div>` +
    `<div class="m3-score"><div class="m3-bar"><i class="m3-fill" data-p="${percent(bar.fill)}"></i>${ticks}</div>` +
    `<b>${groupDigits(d.score)}</b></div>` +
    `<div class="m3-boost">${boosters}</div>`
  );
}
