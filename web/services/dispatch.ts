// Every click in the document is looked up here: the nearest element carrying `data-zq` names
// what the player services do, with `data-arg` as the argument.
import type { BoardTab } from './board';
import type { PanelId, ShopTab } from './context';
import { isDayKey, isLookId, type RunLink } from '../host/watch';
import type { RunQuery } from './daily-board';
import { shareRunLink } from './run-share';

/** What the services' buttons can ask for; the controller implements it. */
export interface ServiceActions {
  open(panel: PanelId): void;
  close(): void;
  claim(index: number, premium: boolean): void;
  claimAll(): void;
  takeDaily(): void;
  tab(tab: ShopTab): void;
  buy(id: string): void;
  equip(id: string): void;
  unequip(slot: string): void;
  fx(setting: 'auto' | 'off'): void;
  makekey(): void;
  copykey(): void;
  usekey(): void;
  share(text: string): void;
  game(id: string): void;
  board(tab: BoardTab, look: string): void;
  rename(): void;
  /** "Play" on a past day: practice of that day's level in that look. */
  practice(day: string, look: string): void;
  /** Fetches a run of the board and watches it. */
  watch(query: RunQuery): void;
  /** Shares a boast with the link that opens a run's replay. */
  shareRun(text: string, link: RunLink): void;
}

/** An action's handler gets the element too, for actions that carry more than one argument. */
type Handler = (actions: ServiceActions, arg: string, el: Element) => void;

/**
 * The run a "Watch" button names: `data-day`, `data-look` and `data-rank`, or `data-own` for the
 * player's own run. Markup can be anything by the time it is clicked, so each is checked again.
 */
export function watchQuery(el: Element): RunQuery | null {
  const day = el.getAttribute('data-day') ?? '';
  const look = el.getAttribute('data-look') ?? '';
  if (!isDayKey(day) || !isLookId(look)) return null;
  if (el.getAttribute('data-own') === '1') return { day, look, own: true };
  const rank = el.getAttribute('data-rank') ?? '';
  return /^[1-9]\d{0,6}$/.test(rank) ? { day, look, rank: Number(rank) } : null;
}

const SHOP_TABS: readonly string[] = ['looks', 'season', 'fx', 'key'];

export const ACTIONS: Record<string, Handler> = {
  season: (a) => a.open('season'),
  shop: (a) => a.open('shop'),
  daily: (a) => a.open('daily'),
  close: (a) => a.close(),
  claim: (a, arg) => {
    const match = /^(\d+):([fp])$/.exec(arg);
    if (match) a.claim(Number(match[1]), match[2] === 'p');
  },
  'claim-all': (a) => a.claimAll(),
  'take-daily': (a) => a.takeDaily(),
  tab: (a, arg) => {
    if (SHOP_TABS.includes(arg)) a.tab(arg as ShopTab);
  },
  buy: (a, arg) => a.buy(arg),
  equip: (a, arg) => a.equip(arg),
  unequip: (a, arg) => a.unequip(arg),
  fx: (a, arg) => {
    if (arg === 'auto' || arg === 'off') a.fx(arg);
  },
  makekey: (a) => a.makekey(),
  copykey: (a) => a.copykey(),
  usekey: (a) => a.usekey(),
  share: (a, arg) => a.share(arg),
  game: (a, arg) => a.game(arg),
  // The Board button of a daily card carries the look in play; the panel's tabs carry a day.
  board: (a, arg) => a.board('today', /^[a-z]{1,16}$/.test(arg) ? arg : ''),
  'board-tab': (a, arg) => {
    if (arg === 'today' || arg === 'yesterday' || arg === 'past') a.board(arg, '');
  },
  practice: (a, _arg, el) => a.practice(el.getAttribute('data-day') ?? '', el.getAttribute('data-look') ?? ''),
  'board-name': (a) => a.rename(),
  watch: (a, _arg, el) => {
    const query = watchQuery(el);
    if (query) a.watch(query);
  },
  'share-run': (a, arg, el) => {
    const link = shareRunLink(el);
    if (link) a.shareRun(arg, link);
  },
};

/** The element whose action a click on `target` triggers, or null (none, or disabled). */
export function actionElement(target: EventTarget | null): HTMLElement | null {
  const node = target as Node | null;
  const start = node && node.nodeType === 1 ? (node as Element) : (node?.parentElement ?? null);
  const el = start?.closest<HTMLElement>('[data-zq]') ?? null;
  if (!el || el.hasAttribute('disabled') || (el as HTMLButtonElement).disabled === true) return null;
  return el;
}

/** Runs the action of a click; reports whether one ran. */
export function dispatchClick(target: EventTarget | null, actions: ServiceActions): boolean {
  const el = actionElement(target);
  if (!el) return false;
  const name = el.getAttribute('data-zq') ?? '';
  if (!Object.prototype.hasOwnProperty.call(ACTIONS, name)) return false;
  ACTIONS[name](actions, el.getAttribute('data-arg') ?? '', el);
  return true;
}
