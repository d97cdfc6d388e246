// The publisher's other games: the fixed list, the four shown on results cards (a new choice
// each day, the same all day), and opening one of them.
import { esc } from '../host/escape';
import { dayKey, type Moment } from './calendar';
import { siteGameUrl, type Publisher } from './publisher';
import type { Platform } from './platform';

export interface Sibling {
  id: string;
  genre: string;
  /** Tile colour that the style sheet's `zq-g-<id>` rule gives the game's tile. */
  color: string;
}

/** Every zaqora game in a fixed order, this one among them. */
export const SIBLINGS: readonly Sibling[] = [
  { id: 'zaqmatch', genre: 'Match three', color: '#e8508c' },
  { id: 'zaqwords', genre: 'Word search', color: '#f0a030' },
  { id: 'zaqsolo', genre: 'Solitaire', color: '#2f9e5b' },
  { id: 'zaqpop', genre: 'Bubble shooter', color: '#7a4cf0' },
  { id: 'zaqblocks', genre: 'Block puzzle', color: '#3a7be0' },
  { id: 'zaqtiles', genre: 'Tile matching', color: '#c0563a' },
  { id: 'zaqsudoku', genre: 'Sudoku', color: '#4a5a78' },
  { id: 'zaqmerge', genre: 'Merge puzzle', color: '#d9487a' },
  { id: 'zaqpipes', genre: 'Pipe puzzle', color: '#1f9aa8' },
  { id: 'zaqdots', genre: 'Connect dots', color: '#e06a2a' },
  { id: 'zaqjewels', genre: 'Jewel swap', color: '#a03cc8' },
  { id: 'zaqsnake', genre: 'Arcade snake', color: '#5aa83a' },
  { id: 'zaqcards', genre: 'Card battle', color: '#b83240' },
  { id: 'zaqgolf', genre: 'Mini golf', color: '#3aa870' },
  { id: 'zaqnonogram', genre: 'Picture logic', color: '#2ea9d5' },
];

export const MORE_PICKS = 4;

/** The positions (in the list without this game) shown on the day: every third from a daily start. */
export function pickPositions(day: string, length: number): number[] {
  if (length <= 0) return [];
  const start = Number(day.replace(/\D/g, '') || '0') % length;
  const picks: number[] = [];
  for (let r = 0; r < Math.min(MORE_PICKS, length); r++) {
    const position = (start + 3 * r) % length;
    if (!picks.includes(position)) picks.push(position);
  }
  return picks;
}

/** The other games shown on the day, never this one and never twice. */
export function siblingPicks(day: string, game: string, list: readonly Sibling[] = SIBLINGS): Sibling[] {
  const others = list.filter((s) => s.id !== game);
  return pickPositions(day, others.length).map((i) => others[i]);
}

/** The letter a game's tile shows while the publisher has no picture of it: the first after "zaq". */
export function tileInitial(id: string): string {
  const name = id.startsWith('zaq') && id.length > 3 ? id.slice(3) : id;
  return name.charAt(0).toUpperCase();
}

export function moreGamesHtml(moment: Moment, game: string): string {
  const tiles = siblingPicks(dayKey(moment), game)
    .map(
      (s) =>
        `<button class="zq-more-g zq-g-${esc(s.id)}" data-zq="game" data-arg="${esc(s.id)}">` +
        `<span class="zq-tile" aria-hidden="true">${esc(tileInitial(s.id))}</span><b>${esc(s.id)}</b><small>${esc(s.genre)}</small></button>`,
    )
    .join('');
  return `<div class="zq-more"><div class="zq-cap">More zaqora games</div><div class="zq-more-row">${tiles}</div></div>`;
}

export interface GameLinkDeps {
  platform: Platform;
  publisher: Publisher;
  /** The page's host name. */
  hostname: string;
  serviceHost: string;
  /** Navigates this page. */
  go(url: string): void;
  openLink(url: string): void;
}

/** Opens another zaqora game; ids outside the list are ignored (they come from markup). */
export function openGame(d: GameLinkDeps, id: string): void {
  if (!SIBLINGS.some((s) => s.id === id)) return;
  if (d.platform !== 'web') return d.openLink(siteGameUrl(id, d.publisher));
  const local = d.hostname === d.serviceHost || d.hostname.startsWith('localhost') || d.hostname.startsWith('127.');
  d.go(local ? `/${id}/` : `${d.publisher.serviceOrigin}/${id}/`);
}
