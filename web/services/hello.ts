// The anonymous once-a-day hello: the game id, the platform and whether this device has never
// said hello for this game before. Nothing else is sent, and nothing comes back.
import type { KeyValueStore } from '../host/storage';
import { readText, writeText } from '../host/storage';
import type { Platform } from './platform';
import { HELLO_PATH } from './publisher';

export function helloKey(game: string): string {
  return `zaqora.hello.${game}`;
}

/** The UTC date of the moment as YYYY-MM-DD (the day keys elsewhere are local dates). */
export function utcDay(moment: Date): string {
  return moment.toISOString().slice(0, 10);
}

export interface HelloDeps {
  game: string;
  platform: Platform;
  debug: boolean;
  /** The browser reports that automation drives it. */
  automated: boolean;
  /** The page's host name. */
  hostname: string;
  /** The publisher's service host name and origin. */
  serviceHost: string;
  serviceOrigin: string;
  store: KeyValueStore;
  /** The system clock (not the diagnostic calendar clock). */
  now(): Date;
  /** Posts the text as text/plain without reading the answer; may outlive the page. */
  send(url: string, body: string): void;
}

/** Sends the hello when it is due; reports whether it sent one. */
export function sayHello(d: HelloDeps): boolean {
  if (d.debug || d.automated) return false;
  if (d.platform === 'web' && d.hostname !== d.serviceHost) return false;
  const today = utcDay(d.now());
  const before = readText(d.store, helloKey(d.game));
  if (before === today) return false;
  writeText(d.store, helloKey(d.game), today);
  const url = (d.platform === 'web' ? '' : d.serviceOrigin) + HELLO_PATH;
  const body = JSON.stringify({ g: d.game, p: d.platform, n: before === null ? 1 : 0 });
  try {
    d.send(url, body);
  } catch {
    // A failed hello is not retried today.
  }
  return true;
}

/** The page's way of sending it: no access to the answer, kept alive past the page. */
export function pageSend(fetch: (url: string, init: RequestInit) => Promise<unknown>): (url: string, body: string) => void {
  return (url, body) => {
    fetch(url, {
      method: 'POST',
      mode: 'no-cors',
      keepalive: true,
      headers: { 'Content-Type': 'text/plain' },
      body,
    }).catch(() => undefined);
  };
}
