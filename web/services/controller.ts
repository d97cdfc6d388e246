// The Services controller: the one object of the player services. The host starts it once with
// its init record; from then on it owns the calendar, the catalogue, the season track and the
// wallet, shows the panels, answers every services click in the document, paints swatches and
// runs the falling effect.
import type { KeyValueStore } from '../host/storage';
import { pageStore } from '../host/storage';
import type { Services, ServicesInit } from '../host/types';
import { nextEvent, type CurrentSeason, type NextEvent, type SeasonsFile } from './calendar';
import { findLook, slotsFor, type Look, type Slot } from './catalogue';
import { connect as connectOnline } from './connected';
import type { Connected, Fetch, PanelId, ServicesContext, ShopTab } from './context';
import { dispatchClick, type ServiceActions } from './dispatch';
import {
  buyLook,
  claimAll,
  claimableNow,
  claimReward,
  isForSale,
  isLookOwned,
  restoreLooks,
  rewardToast,
  seasonPoints,
  setEffect,
  stopUsing,
  takeDailyGift,
  useLook,
  type Economy,
} from './economy';
import { createDailyBoard, LINK_BAD, type DailyBoardServices } from './board';
import { parseWatchHash } from '../host/watch';
import { clearWatchHash, shareRunHtml, watchLinkUrl } from './run-share';
import { nameCount } from './daily-board';
import { chooseEffect } from './effects/choose';
import { createPageOverlay } from './effects/overlay';
import { drawSwatch, type SwatchCtx } from './effects/swatch';
import { paint, type Paintable } from './painter';
import { dailyPanelHtml } from './panels/daily';
import { menuBarHtml } from './panels/menu';
import { seasonPanelHtml } from './panels/season';
import { shopPanelHtml } from './panels/shop';
import type { PanelView } from './panels/view';
import { detectPlatform, serviceBase, type Platform } from './platform';
import { BUILTIN_SEASONS } from './seasons-builtin';
import { loadSeasons, refreshSeasons, seasonOverride, seasonParam, seasonState } from './seasons-store';
import { timedFetch } from './request';
import { hideNotice, showNotice, showToast } from './toast';
import type { Tier } from './track';
import { Wallet } from './wallet';

/** The falling effect as the controller drives it. */
export interface Effects {
  set(kind: string, palette: SeasonsFile['seasons'][number]['palette'], motif: string, golden: boolean): void;
}

/** The page's edges; each defaults to the real one. */
export interface ControllerDeps {
  win?: Window;
  store?: KeyValueStore;
  /** Every key in the store, to find diagnostic markers (keys ending in ".debug"). */
  storeKeys?: () => string[];
  fetch?: Fetch;
  /** The system clock. */
  clock?: () => Date;
  platform?: Platform;
  builtin?: SeasonsFile;
  effects?: (win: Window) => Effects;
  connect?: (ctx: ServicesContext) => Connected;
}

function pageStoreKeys(win: Window): () => string[] {
  return () => {
    try {
      const storage = win.localStorage;
      const keys: string[] = [];
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        if (key !== null) keys.push(key);
      }
      return keys;
    } catch {
      return [];
    }
  };
}

/** Diagnostic mode: the address's query mentions "debug", or a store key ends in ".debug". */
export function isServicesDebug(search: string, keys: readonly string[]): boolean {
  return search.includes('debug') || keys.some((key) => key.endsWith('.debug'));
}

/** What the controller holds once started. */
interface Started {
  host: ServicesInit;
  slots: Slot[];
  wallet: Wallet;
  file: SeasonsFile;
  now: () => Date;
  season: CurrentSeason | null;
  next: NextEvent | null;
  track: Tier[];
  catalogue: Look[];
  effects: Effects;
  root: HTMLElement;
  tab: PanelId;
  shopTab: ShopTab;
  debug: boolean;
  connected: Connected;
  board: DailyBoardServices;
}

export function createController(deps: ControllerDeps = {}): Services & { context(): ServicesContext | null } {
  let s: Started | null = null;
  let ctx: ServicesContext | null = null;

  const win = () => deps.win ?? window;
  const later = (ms: number, run: () => void) => {
    win().setTimeout(run, ms);
  };

  function economy(st: Started): Economy {
    return {
      wallet: st.wallet,
      catalogue: st.catalogue,
      season: st.season,
      track: st.track,
      toast,
      apply: (slot, look) => st.host.apply(slot, look),
      applyFx: () => applyFx(st),
    };
  }

  function toast(text: string): void {
    showToast(win().document, text, later);
  }

  function refreshSeason(st: Started): void {
    const state = seasonState(st.file, st.now(), st.slots);
    st.season = state.season;
    st.catalogue = state.catalogue;
    st.track = state.track;
    st.next = nextEvent(st.file, st.now());
    const doc = win().document;
    doc.body.setAttribute('data-season', state.dataSeason);
    for (const [name, colour] of Object.entries(state.style ?? {})) {
      // A file from the network is only checked for its base colour; skip what is missing.
      if (typeof colour === 'string') doc.documentElement.style.setProperty(name, colour);
    }
  }

  function applyFx(st: Started): void {
    const choice = chooseEffect(st.wallet.record.fx, st.wallet.record.inv, st.catalogue, st.file, st.season);
    st.effects.set(choice.kind, choice.palette, choice.motif, choice.golden);
  }

  /** A snapshot for drawing; the player key is only looked up where it shows (it is made on first need). */
  function view(st: Started, withKey = false): PanelView {
    const now = st.now();
    return {
      title: st.host.title,
      record: st.wallet.record,
      slots: st.slots,
      catalogue: st.catalogue,
      season: st.season,
      track: st.track,
      progress: st.season ? st.wallet.season(st.season.key) : null,
      claimable: claimableNow(economy(st)),
      next: st.next,
      dailyReady: st.wallet.dailyReady(now),
      shopTab: st.shopTab,
      key: withKey ? st.connected.shownKey() : '',
    };
  }

  const PANELS: Record<PanelId, (v: PanelView) => string> = {
    daily: dailyPanelHtml,
    season: seasonPanelHtml,
    shop: shopPanelHtml,
    board: () => (s ? s.board.panelHtml() : ''),
  };

  const isOpen = (st: Started) => st.root.classList.contains('zq-open');

  function open(st: Started, panel: PanelId): void {
    const again = isOpen(st);
    if (!again) st.host.onOpen();
    st.tab = panel;
    st.root.className = 'zq-open';
    st.root.innerHTML = PANELS[panel](view(st, panel === 'shop' && st.shopTab === 'key'));
    // A panel drawn again in place (a tab, an answer from the service) stays where it is: only a
    // panel that opens comes in with its entrance.
    if (again) for (const el of st.root.children) (el as Partial<HTMLElement>).getAnimations?.().forEach((a) => a.finish());
  }

  function close(st: Started): void {
    st.root.className = 'zq-hidden';
    st.root.innerHTML = '';
    st.host.onClose();
  }

  function points(st: Started, n: number): void {
    seasonPoints(economy(st), n);
  }

  function actions(st: Started): ServiceActions {
    return {
      open: (panel) => open(st, panel),
      close: () => close(st),
      claim(index, premium) {
        const reward = claimReward(economy(st), index, premium);
        if (reward) toast(rewardToast(reward, st.catalogue));
        open(st, 'season');
      },
      claimAll() {
        claimAll(economy(st));
        toast('All rewards claimed!');
        open(st, 'season');
      },
      takeDaily() {
        takeDailyGift(economy(st), st.now());
        open(st, 'daily');
      },
      tab(tab) {
        st.shopTab = tab;
        open(st, 'shop');
      },
      // A button's action and argument come from markup, which need not be what the card
      // offered: what is sold, and what may be used, is decided here again.
      buy(id) {
        const look = findLook(st.catalogue, id);
        if (look && isForSale(economy(st), look)) buyLook(economy(st), look);
        open(st, 'shop');
      },
      equip(id) {
        const look = findLook(st.catalogue, id);
        if (look && isLookOwned(economy(st), look)) useLook(economy(st), look);
        open(st, st.tab);
      },
      unequip(slot) {
        stopUsing(economy(st), slot);
        open(st, st.tab);
      },
      fx(setting) {
        setEffect(economy(st), setting);
        open(st, st.tab);
      },
      makekey: () => st.connected.makekey(),
      copykey: () => st.connected.copykey(),
      usekey: () => st.connected.usekey(),
      share: (text) => st.connected.share(text),
      game: (id) => st.connected.openGame(id),
      board: (tab, look) => st.board.show(tab, look || undefined),
      rename() {
        const input = st.root.querySelector<HTMLInputElement>('#zq-name');
        st.board.rename(input?.value ?? '');
      },
      // The host decides again whether that day may be practised; the panel gives way to it.
      practice(day, look) {
        close(st);
        st.host.practice(day, look);
      },
      watch: (query) => void st.board.watch(query, 'board'),
      shareRun: (text, link) => st.connected.share(text, watchLinkUrl(st.host.game, link)),
    };
  }

  function resolvePaint(st: Started, kind: string, id: string): Paintable | null {
    if (kind === 'motif') {
      const entry = st.file.seasons.find((e) => e.id === id);
      return entry ? { palette: entry.palette, motif: entry.motif ?? '', style: 'season' } : null;
    }
    if (kind === 'item') {
      const look = findLook(st.catalogue, id);
      return look ? { palette: look.palette, motif: look.motif, style: look.style } : null;
    }
    return null;
  }

  function drawCanvas(canvas: HTMLCanvasElement, w: number, h: number, ratio: number, what: Paintable): void {
    const c = canvas.getContext('2d') as unknown as (SwatchCtx & Pick<CanvasRenderingContext2D, 'setTransform'>) | null;
    if (!c) return;
    try {
      c.setTransform(ratio, 0, 0, ratio, 0, 0);
      drawSwatch(c, w, h, what.palette, what.motif, what.style);
    } catch {
      // A seasons file from the network may lack colours; the swatch then stays as far as it got.
    }
  }

  function makeContext(st: Started, w: Window, store: KeyValueStore, fetcher: Fetch, platform: Platform): ServicesContext {
    return {
      game: st.host.game,
      title: st.host.title,
      version: st.host.version,
      slots: st.slots,
      apply: st.host.apply,
      store,
      now: () => st.now(),
      fetch: fetcher,
      win: w,
      platform,
      base: serviceBase(platform),
      wallet: st.wallet,
      debug: st.debug,
      file: () => st.file,
      season: () => st.season,
      catalogue: () => st.catalogue,
      item: (id) => findLook(st.catalogue, id),
      toast,
      notice: (text) => {
        showNotice(w.document, text);
      },
      hideNotice: () => hideNotice(w.document),
      open: (panel) => open(st, panel),
      close: () => close(st),
      isOpen: () => isOpen(st),
      tab: () => st.tab,
      shopTab: () => st.shopTab,
      setShopTab: (tab) => {
        st.shopTab = tab;
      },
      rerender: () => {
        if (isOpen(st)) open(st, st.tab);
      },
      restoreLooks: () => restoreLooks(economy(st)),
      applyFx: () => applyFx(st),
    };
  }

  function init(record: ServicesInit): void {
    if (s) return;
    const w = win();
    const doc = w.document;
    const store = deps.store ?? pageStore();
    // Any answer from the service means it is back: what waited for it goes at once.
    const answered = () => s?.board.answered();
    const timed: Fetch = timedFetch(deps.fetch ?? ((input, options) => w.fetch(input, options)), w);
    const fetcher: Fetch = async (input, options) => {
      const response = await timed(input, options);
      answered();
      return response;
    };
    const clock = deps.clock ?? (() => new Date());
    const platform = deps.platform ?? detectPlatform({ globals: w });
    const debug = isServicesDebug(w.location.search, (deps.storeKeys ?? pageStoreKeys(w))());

    // 1. The host record and the wallet.
    const wallet = new Wallet(record.game, store);
    wallet.load();

    // 2. The services root, hidden and empty.
    const root = doc.createElement('div');
    root.id = 'zq';
    root.className = 'zq-hidden';
    doc.body.appendChild(root);

    // 3. The calendar, with the diagnostic clock when asked for.
    const file = loadSeasons(store, deps.builtin ?? BUILTIN_SEASONS, clock());
    const fixed = debug ? seasonOverride(file, seasonParam(w.location.search), clock()) : null;
    const now = fixed ? () => new Date(fixed.getTime()) : clock;
    const st: Started = {
      host: record,
      slots: slotsFor(record.slots),
      wallet,
      file,
      now,
      season: null,
      next: null,
      track: [],
      catalogue: [],
      effects: { set() {} },
      root,
      tab: 'season',
      shopTab: 'looks',
      debug,
      connected: undefined as unknown as Connected,
      board: undefined as unknown as DailyBoardServices,
    };
    refreshSeason(st);

    // 4. The looks in use.
    restoreLooks(economy(st));

    // 5. The falling effect.
    st.effects = (deps.effects ?? createPageOverlay)(w);
    applyFx(st);

    s = st;
    ctx = makeContext(st, w, store, fetcher, platform);
    st.connected = (deps.connect ?? connectOnline)(ctx);
    st.board = createDailyBoard(ctx, () => open(st, 'board'), (run) => record.watch(run));

    // 6. Every services click in the document, after the element's own handlers.
    const acts = actions(st);
    doc.addEventListener('click', (event) => {
      dispatchClick(event.target, acts);
    });

    // 7. New elements anywhere: results cards, swatches and fills.
    const painter = {
      resolve: (kind: string, id: string) => resolvePaint(st, kind, id),
      draw: drawCanvas,
      results: (card: HTMLElement) => st.connected.addResults(card),
      ratio: () => w.devicePixelRatio || 1,
    };
    const Observer = (w as unknown as { MutationObserver?: typeof MutationObserver }).MutationObserver;
    if (Observer) new Observer(() => paint(doc, painter)).observe(doc.body, { childList: true, subtree: true });
    paint(doc, painter);

    // 8. A click on the dimmed backdrop closes the panel.
    root.addEventListener('click', (event) => {
      if (event.target === root) close(st);
    });

    // 9. Sync, the update check and the hello; daily runs that waited for a connection.
    st.connected.start();
    void st.board.flush();
    w.addEventListener('online', () => void st.board.flush());

    // 10. Typing a key stays out of the game's keys; Enter uses it.
    const keepKeys = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (!target || (target.tagName !== 'INPUT' && target.tagName !== 'TEXTAREA')) return;
      event.stopPropagation();
      if (event.type === 'keydown' && event.key === 'Enter') {
        event.preventDefault();
        if (target.id === 'zq-name') st.board.rename((target as HTMLInputElement).value);
        else st.connected.usekey();
      }
    };
    for (const type of ['keydown', 'keyup', 'keypress'] as const) root.addEventListener(type, keepKeys);
    // The name field counts what is typed against the board's limit.
    root.addEventListener('input', (event) => {
      const target = event.target as HTMLInputElement | null;
      const count = root.querySelector<HTMLElement>('#zq-name-count');
      if (!target || target.id !== 'zq-name' || !count) return;
      const shown = nameCount(target.value);
      count.textContent = shown.text;
      count.classList.toggle('over', shown.over);
    });

    // A link that opens a run's replay: read once at start, and again when the address changes to one.
    const watchLink = () => {
      const link = parseWatchHash(w.location.hash);
      if (link === 'bad') {
        toast(LINK_BAD);
        clearWatchHash(w);
      } else if (link) void st.board.watch(link, 'link');
    };
    watchLink();
    w.addEventListener('hashchange', watchLink);

    // 11. A newer calendar from the publisher.
    if (!debug) {
      void refreshSeasons({ base: ctx.base, current: st.file, store, fetch: fetcher, today: clock() }).then((newer) => {
        if (!newer) return;
        st.file = newer;
        refreshSeason(st);
        applyFx(st);
      });
    }
  }

  return {
    init,
    menuHtml: () => (s ? menuBarHtml(view(s)) : ''),
    points(n: number) {
      if (s) points(s, n);
    },
    shareHtml: (text: string) => (s ? s.connected.shareHtml(text) : ''),
    autoDaily() {
      const st = s;
      if (!st || st.debug || isOpen(st) || !st.wallet.dailyReady(st.now())) return;
      open(st, 'daily');
    },
    effectsOn: () => !s || s.wallet.record.fx !== 'off',
    dailyRun: (run) => (s ? s.board.submit(run) : Promise.resolve('')),
    dailyBest: (look) => (s ? s.board.best(look) : null),
    shareRunHtml: (text, link) => (s ? shareRunHtml(text, link) : ''),
    context: () => ctx,
  };
}
