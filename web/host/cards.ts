// Markup of the cards shown in the modal layer: start, results, pause, settings, how to play and
// looks. Each is a `m3-card` inside its shade; buttons carry their action in `data-a`.
import { esc } from './escape';
import { groupDigits } from './format';

export function shade(card: string): string {
  return `<div class="m3-shade">${card}</div>`;
}

export function starsRow(lit: number, classes: string): string {
  let stars = '';
  for (let k = 0; k < 3; k++) stars += `<i class="m3-star${k < lit ? ' on' : ''}"></i>`;
  return `<div class="m3-stars ${classes}">${stars}</div>`;
}

export interface CardGoal {
  /** Icon markup, already rewritten to the look's pictures. */
  icon: string;
  /** Bold text beside the icon: the goal text on a start card, what remains on a loss. */
  text: string;
}

export function goalsBlock(goals: CardGoal[]): string {
  const items = goals.map((g) => `<div class="m3-goal">${g.icon}<b>${esc(g.text)}</b></div>`);
  return `<div class="m3-goals">${items.join('')}</div>`;
}

export interface StartCardData {
  /** Level number; 0 for the daily level. */
  n: number;
  daily: boolean;
  goals: CardGoal[];
  shots: number;
  moveWord: string;
  /** Best stars stored for a normal level. */
  stars: number;
  /** The daily board of the look in play, when the services keep one. */
  board?: DailyBoardLine;
  /** What the goals ask, when their texts alone do not say it. */
  hint?: string;
}

/** The daily cards' board: the look whose board the button opens, and today's best when known. */
export interface DailyBoardLine {
  look: string;
  best: number | null;
}

const boardButton = (b: DailyBoardLine) =>
  `<button class="m3-link" data-zq="board" data-arg="${esc(b.look)}">Board</button>`;
/** Filled in by the host once the service has ranked the run. */
const RANK_LINE = '<div class="m3-sub m3-rank" role="status">Sending your run to the board…</div>';

export function startCardHtml(d: StartCardData): string {
  const heading = d.daily
    ? 'Daily level'
    : `Level ${groupDigits(d.n)}${d.n % 10 === 0 ? ' <em>Hard</em>' : ''}`;
  const sub = `${groupDigits(d.shots)} ${esc(d.moveWord)}${d.daily ? ' · same for everyone today' : ''}`;
  const play = d.daily
    ? `<button class="m3-btn green big" data-a="godaily" data-n="0">Play</button>`
    : `<button class="m3-btn green big" data-a="go" data-n="${d.n}">Play</button>`;
  return shade(
    `<div class="m3-card"><h2>${heading}</h2>` +
      goalsBlock(d.goals) +
      (d.hint ? `<div class="m3-sub m3-hint">${esc(d.hint)}</div>` : '') +
      `<div class="m3-sub">${sub}</div>` +
      (d.daily ? '' : starsRow(d.stars, 'big')) +
      (d.daily && d.board && d.board.best !== null
        ? `<div class="m3-sub">Today's best: ${groupDigits(d.board.best)}</div>`
        : '') +
      play +
      (d.daily && d.board ? boardButton(d.board) : '') +
      `<button class="m3-link" data-a="close">Back to map</button></div>`,
  );
}

export interface WinCardData {
  n: number;
  daily: boolean;
  stars: number;
  score: number;
  /** "Reward: +1 💣 …" or the empty text. */
  reward: string;
  /** A share button from the player services, or the empty text. */
  share: string;
  board?: DailyBoardLine;
}

export function winCardHtml(d: WinCardData): string {
  const heading = d.daily ? 'Daily level done!' : `Level ${groupDigits(d.n)} complete!`;
  const main = d.daily
    ? `<button class="m3-btn green big" data-a="close">Back to map</button>`
    : `<button class="m3-btn green big" data-a="next">Next level</button>`;
  return shade(
    `<div class="m3-card results win"><h2>${heading}</h2>` +
      starsRow(d.stars, 'big anim') +
      `<div class="big-score">${groupDigits(d.score)}</div>` +
      (d.reward ? `<div class="m3-sub">${esc(d.reward)}</div>` : '') +
      (d.daily && d.board ? RANK_LINE : '') +
      main +
      d.share +
      (d.daily && d.board ? boardButton(d.board) : '') +
      `<button class="m3-link" data-a="${d.daily ? 'godaily' : 'retry'}">Play again</button></div>`,
  );
}

export interface LoseCardData {
  daily: boolean;
  moveWord: string;
  /** The unfinished goals with what remains of each. */
  left: CardGoal[];
  board?: DailyBoardLine;
}

export function loseCardHtml(d: LoseCardData): string {
  return shade(
    `<div class="m3-card results lose"><h2>Out of ${esc(d.moveWord)}</h2>` +
      `<div class="m3-sub">So close! Still to do:</div>` +
      goalsBlock(d.left) +
      (d.daily && d.board ? RANK_LINE : '') +
      `<button class="m3-btn green big" data-a="${d.daily ? 'godaily' : 'retry'}">Try again</button>` +
      (d.daily && d.board ? boardButton(d.board) : '') +
      `<button class="m3-link" data-a="close">Back to map</button></div>`,
  );
}

export function pauseCardHtml(daily: boolean): string {
  return shade(
    `<div class="m3-card"><h2>Paused</h2>` +
      `<button class="m3-btn green big" data-a="close">Keep playing</button>` +
      `<button class="m3-btn blue" data-a="${daily ? 'godaily' : 'retry'}">Start again</button>` +
      `<button class="m3-link" data-a="map">Back to map</button></div>`,
  );
}

export interface SettingsData {
  title: string;
  version: string;
  sound: boolean;
  music: boolean;
  symbols: boolean;
}

function toggle(key: string, label: string, on: boolean): string {
  return (
    `<button class="toggle${on ? ' on' : ''}" data-a="toggle" data-k="${key}">` +
    `<span>${label}</span><i class="knob"></i></button>`
  );
}

export function settingsCardHtml(d: SettingsData): string {
  return shade(
    `<div class="m3-card"><h2>Settings</h2>` +
      `<div class="list">${toggle('sound', 'Sound effects', d.sound)}${toggle('music', 'Music', d.music)}` +
      `${toggle('symbols', 'Colour symbols', d.symbols)}</div>` +
      `<div class="m3-sub">${esc(d.title)} v${esc(d.version)} · progress saved on this device</div>` +
      `<button class="m3-btn blue" data-a="how">How to play</button>` +
      `<button class="m3-link" data-a="close">Close</button></div>`,
  );
}

export function howCardHtml(lines: string[], keys = ''): string {
  const paragraphs = lines.map((line) => `<p>${esc(line)}</p>`).join('');
  const keysLine = keys ? `<p class="m3-keys"><b>Keys</b> ${esc(keys)}</p>` : '';
  return shade(
    `<div class="m3-card"><h2>How to play</h2><div class="m3-how">${paragraphs}</div>${keysLine}` +
      `<button class="m3-link" data-a="close">Close</button></div>`,
  );
}

export interface LookChoice {
  id: string;
  name: string;
  /** "Easy", "Normal" or "Hard". */
  label: string;
  kids: boolean;
}

export function looksCardHtml(looks: LookChoice[], current: string): string {
  const buttons = looks
    .map((l) => {
      const on = l.id === current ? ' on' : '';
      const id = esc(l.id);
      return (
        `<button class="m3-var${on}" data-a="setlook" data-v="${id}">` +
        `<img src="./art/${id}/t0.webp" alt=""><img src="./art/${id}/t1.webp" alt="">` +
        `<b>${esc(l.name)}</b><small>${esc(l.label)}${l.kids ? ' · for kids' : ''}</small></button>`
      );
    })
    .join('');
  return shade(
    `<div class="m3-card"><h2>Choose a look</h2>` +
      `<div class="m3-sub">Each look has its own levels and difficulty.</div>` +
      `<div class="m3-vars">${buttons}</div>` +
      `<button class="m3-link" data-a="close">Close</button></div>`,
  );
}

/** How a player aims and shoots with one kind of input, for the first-play card. */
export interface ControlsLine {
  kind: 'touch' | 'pointer' | 'keys';
  icon: string;
  title: string;
  text: string;
}

const CONTROLS: Record<ControlsLine['kind'], ControlsLine> = {
  touch: {
    kind: 'touch',
    icon: '👆',
    title: 'Touch',
    text: 'Drag above the cannon to aim, lift your finger to shoot. Tap the cannon to swap bubbles.',
  },
  pointer: {
    kind: 'pointer',
    icon: '🖱️',
    title: 'Mouse',
    text: 'Press and drag to aim, let go to shoot. Click the cannon to swap bubbles.',
  },
  keys: {
    kind: 'keys',
    icon: '⌨️',
    title: 'Keys',
    text: '← → aim: a tap turns a small step, holding turns faster. Space or Enter shoots, X swaps.',
  },
};

/** The three ways to play, the device's own first: touch on a touch screen, else the mouse. */
export function controlsOrder(touchFirst: boolean): ControlsLine[] {
  return touchFirst
    ? [CONTROLS.touch, CONTROLS.pointer, CONTROLS.keys]
    : [CONTROLS.pointer, CONTROLS.keys, CONTROLS.touch];
}

/**
 * The card over the first level a player starts in a look (level 1, or the daily level for a new
 * player): what pops, and how to aim and shoot. A tap or a
 * click anywhere on it (the shade carries the close action) or any key lets the level go on.
 */
export function controlsCardHtml(touchFirst: boolean): string {
  const rows = controlsOrder(touchFirst)
    .map(
      (c) =>
        `<li class="m3-ctl-${c.kind}"><span class="m3-ctl-ico" aria-hidden="true">${c.icon}</span>` +
        `<div><b>${esc(c.title)}</b> ${esc(c.text)}</div></li>`,
    )
    .join('');
  const go = touchFirst ? 'Tap anywhere to play' : 'Click or press any key to play';
  return (
    `<div class="m3-shade" data-a="close">` +
    `<div class="m3-card controls"><h2>Aim and shoot</h2>` +
    `<p class="m3-sub m3-pops">Three or more of one colour pop, and whatever hangs from them falls.</p>` +
    `<ul class="m3-controls">${rows}</ul>` +
    `<button class="m3-btn green big" data-a="close">${go}</button></div></div>`
  );
}
