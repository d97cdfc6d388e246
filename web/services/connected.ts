// The network-facing half of the player services, wired to the controller's context: the player
// key and cloud sync, sharing and links, the results additions, the update check and the daily
// hello. The controller calls `start` once, last, at start-up.
import type { Connected, ServicesContext } from './context';
import { sayHello, pageSend } from './hello';
import { displayKey, keyOn, playerId, systemRandom } from './key';
import { shellBridge } from './platform';
import { PUBLISHER, serviceHost } from './publisher';
import { addResults } from './results';
import { openLink, share, shareHtml, type LinkWindow } from './share';
import { openGame } from './siblings';
import { armSync, CloudSync, copyKey, makeKey, postSync, useKey, type KeyTabDeps } from './sync';
import { checkForUpdate, type CapacitorRuntime, type UpdateBridge } from './updates';

export const UPDATE_CHECK_MS = 2500;

const isObject = (value: unknown): value is Record<string, unknown> =>
  (typeof value === 'object' || typeof value === 'function') && value !== null;

/**
 * The bridge module to the shell's updater, a chunk of its own that only the desktop loads. Its
 * compiled-in address is relative to the page, so it is resolved against the document before the
 * import (a script's own imports resolve against the script's address).
 */
async function loadUpdateBridge(doc: Document): Promise<UpdateBridge> {
  const address = __BRIDGE_URL__;
  if (!address) throw new Error('the update bridge is not built in');
  const module: unknown = await import(/* @vite-ignore */ new URL(address, doc.baseURI).href);
  if (!isObject(module) || typeof module.check !== 'function' || typeof module.downloadAndInstall !== 'function') {
    throw new Error('the update bridge lacks check or downloadAndInstall');
  }
  return module as unknown as UpdateBridge;
}

/** The connected half, plus the last update check's result for diagnostics. */
export type ConnectedServices = Connected & { updateResult(): string };

export function connect(ctx: ServicesContext): ConnectedServices {
  const win = ctx.win;
  const doc = win.document;
  const random = systemRandom(win);
  let updateResult = '';

  const clipboard = () => {
    const board = win.navigator?.clipboard;
    return board && typeof board.writeText === 'function' ? board : null;
  };

  const cloud = new CloudSync({
    game: ctx.game,
    wallet: ctx.wallet,
    store: ctx.store,
    random,
    post: (request, keepalive) => postSync(ctx.fetch, ctx.base, request, keepalive),
    known: (id) => ctx.item(id) !== null,
    restoreLooks: () => ctx.restoreLooks(),
    rerender: () => ctx.rerender(),
  });

  const keyTab: KeyTabDeps = {
    cloud,
    store: ctx.store,
    random,
    doc,
    clipboard,
    toast: (text) => ctx.toast(text),
    open: (panel) => ctx.open(panel),
    setShopTab: (tab) => ctx.setShopTab(tab),
  };

  const link = (url: string) => openLink(url, win as unknown as LinkWindow, ctx.platform, shellBridge(win));

  return {
    makekey: () => void makeKey(keyTab),
    copykey: () => void copyKey(keyTab),
    usekey: () => void useKey(keyTab),
    share(text, address) {
      void share(
        {
          game: ctx.game,
          title: ctx.title,
          platform: ctx.platform,
          publisher: PUBLISHER,
          clipboard,
          shareSheet: () => {
            const nav = win.navigator;
            return nav && typeof nav.share === 'function' ? (data) => nav.share(data) : null;
          },
          openLink: link,
          toast: (t) => ctx.toast(t),
        },
        text,
        address,
      );
    },
    openGame(id) {
      openGame(
        {
          platform: ctx.platform,
          publisher: PUBLISHER,
          hostname: win.location.hostname,
          serviceHost: serviceHost(),
          go: (url) => win.location.assign(url),
          openLink: link,
        },
        id,
      );
    },
    addResults: (card) => addResults(card, ctx.title, ctx.game, ctx.now()),
    shareHtml,
    shownKey() {
      if (!keyOn(ctx.store)) return '';
      const id = playerId(ctx.store, random);
      return id ? displayKey(id) : '';
    },
    start() {
      armSync(win, cloud, ctx.store);
      if (ctx.debug) return;
      win.setTimeout(() => {
        void checkForUpdate({
          platform: ctx.platform,
          game: ctx.game,
          title: ctx.title,
          version: ctx.version,
          notice: (text) => ctx.notice(text),
          hideNotice: () => ctx.hideNotice(),
          toast: (text) => ctx.toast(text),
          store: ctx.store,
          fetch: ctx.fetch,
          base: ctx.base,
          capacitor: () => {
            const runtime = (win as unknown as { Capacitor?: unknown }).Capacitor;
            return isObject(runtime) ? (runtime as CapacitorRuntime) : null;
          },
          bridge: () => loadUpdateBridge(doc),
        }).then((result) => {
          updateResult = result;
        });
      }, UPDATE_CHECK_MS);
      sayHello({
        game: ctx.game,
        platform: ctx.platform,
        debug: ctx.debug,
        automated: win.navigator?.webdriver === true,
        hostname: win.location.hostname,
        serviceHost: serviceHost(),
        serviceOrigin: PUBLISHER.serviceOrigin,
        store: ctx.store,
        now: () => new Date(),
        send: pageSend(ctx.fetch),
      });
    },
    updateResult: () => updateResult,
  };
}
