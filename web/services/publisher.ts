// The publisher's addresses, compiled in from config/publisher.json (or the file the build is
// pointed at), and every path the game reaches on them. Each call is optional: the game plays
// fully without a connection.

export interface Publisher {
  /** HTTPS origin of the service host: seasons, sync, hello, update manifests, game pages. */
  serviceOrigin: string;
  /** HTTPS origin of the web site: pages of the other games. */
  siteOrigin: string;
  /** The messaging service's share address, ending where the URL-encoded text goes. */
  shareLink: string;
}

const trimSlash = (origin: string): string => origin.replace(/\/+$/, '');

export const PUBLISHER: Publisher = {
  serviceOrigin: trimSlash(__PUBLISHER__.serviceOrigin),
  siteOrigin: trimSlash(__PUBLISHER__.siteOrigin),
  shareLink: __PUBLISHER__.shareLink,
};

/** Paths appended to the service base (empty on the web, the service origin elsewhere). */
export const SEASONS_PATH = '/seasons.json';
export const SYNC_PATH = '/api/sync';
export const HELLO_PATH = '/api/hello';

export function androidManifestPath(game: string): string {
  return `/updates/${game}/android.json`;
}

/** Always on the service host: the desktop shell's updater asks for it. */
export function windowsManifestUrl(game: string, publisher: Publisher = PUBLISHER): string {
  return `${publisher.serviceOrigin}/updates/${game}/windows.json`;
}

/** A game's page on the service host; the target of share links. */
export function gamePageUrl(game: string, publisher: Publisher = PUBLISHER): string {
  return `${publisher.serviceOrigin}/${game}/`;
}

/** A game's page on the publisher's web site. */
export function siteGameUrl(game: string, publisher: Publisher = PUBLISHER): string {
  return `${publisher.siteOrigin}/games/${game}/`;
}

/** The messaging service's share address carrying the text. */
export function shareUrl(text: string, publisher: Publisher = PUBLISHER): string {
  return publisher.shareLink + encodeURIComponent(text);
}

/** The service host's name, to tell the publisher's own web page from other hosts. */
export function serviceHost(publisher: Publisher = PUBLISHER): string {
  try {
    return new URL(publisher.serviceOrigin).hostname;
  } catch {
    return '';
  }
}
