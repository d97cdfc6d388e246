// What the services controller hands, once it has started, to the modules that talk to the
// outside world on the player's behalf (player key and sync, updates, the daily hello, results
// additions and links). Everything here is live: functions read the controller's state at the
// moment they are called.
import type { KeyValueStore } from '../host/storage';
import type { LookItem } from '../host/types';
import type { CurrentSeason, SeasonsFile } from './calendar';
import type { Look, Slot } from './catalogue';
import type { Platform } from './platform';
import type { Wallet } from './wallet';

/** The services panels that can be open. */
export type PanelId = 'daily' | 'season' | 'shop' | 'board';

/** The shop's tabs. */
export type ShopTab = 'looks' | 'season' | 'fx' | 'key';

/** The page's fetch, or a stand-in with the same signature. */
export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export interface ServicesContext {
  /** Game id (`zaqpop`): names the wallet, the share link and the sibling to leave out. */
  readonly game: string;
  /** Game title used in texts. */
  readonly title: string;
  /** Running version, dot-separated numbers. */
  readonly version: string;
  /** The host's look slots, in the host's order. */
  readonly slots: readonly Slot[];
  /** The host's restyling operation for a slot (null: the host's own default). */
  readonly apply: (slot: string, item: LookItem | null) => void;
  /** The persistent key-value store; its calls may throw (use readText / writeText). */
  readonly store: KeyValueStore;
  /** The calendar clock (fixed by the diagnostic `season` parameter). */
  now(): Date;
  /** The page's fetch. */
  readonly fetch: Fetch;
  /** The page's window: location, navigator, clipboard, crypto, timers, visibility. */
  readonly win: Window;
  readonly platform: Platform;
  /** Prefix of service paths: empty on the web, the service host's origin elsewhere. */
  readonly base: string;
  /** The Wallet store of this game, loaded at start. */
  readonly wallet: Wallet;
  /** Diagnostic mode: no daily offer, no calendar refresh, no update check, no hello. */
  readonly debug: boolean;
  /** The seasons file in use. */
  file(): SeasonsFile;
  /** The current season, or null. */
  season(): CurrentSeason | null;
  /** The looks catalogue built from the file in use. */
  catalogue(): readonly Look[];
  /** The catalogue look with that id, or null. */
  item(id: string): Look | null;
  /** A short message at the top of the window (plain text). */
  toast(text: string): void;
  /** The full-window notice that stays until the program restarts. */
  notice(text: string): void;
  /** Takes the notice down (after a failed update). */
  hideNotice(): void;
  /** Opens (or re-renders) a panel. */
  open(panel: PanelId): void;
  close(): void;
  /** Whether a panel is showing. */
  isOpen(): boolean;
  /** The panel last opened (`season` before any). */
  tab(): PanelId;
  /** The shop tab that is remembered for the run. */
  shopTab(): ShopTab;
  setShopTab(tab: ShopTab): void;
  /** Re-renders the open panel; nothing when the services root is closed. */
  rerender(): void;
  /** Hands the host every owned look in use again (after a sync changed the wallet). */
  restoreLooks(): void;
  /** Re-chooses the falling effect from the wallet's effect setting. */
  applyFx(): void;
}

/**
 * The network-facing half of the services, made once the controller has its context. The
 * controller routes the key tab's buttons, share and game buttons, Enter in the key field and
 * every new results card here, and calls `start` last at start-up.
 */
export interface Connected {
  /** "Get my zaqora key": turn the key on and sync. */
  makekey(): void;
  /** "Copy key". */
  copykey(): void;
  /** "Use my key" or Enter in the key field. */
  usekey(): void;
  /** Shares a boast with a link to the game, or to another address of it (a run's replay). */
  share(text: string, link?: string): void;
  /** Opens another of the publisher's games. */
  openGame(id: string): void;
  /** Adds the share button and the more-games block to a new results card. */
  addResults(card: HTMLElement): void;
  /** Markup of a "Challenge a friend" button carrying the text. */
  shareHtml(text: string): string;
  /**
   * The display form of this device's player key when the key is on (made on first need), or
   * the empty text when it is off. The key tab shows it.
   */
  shownKey(): string;
  /** Arms the sync timers and listeners, the update check 2.5 s later and the daily hello. */
  start(): void;
}
