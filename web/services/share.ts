// "Challenge a friend": the boast made from a results card, the button that carries it, sharing
// it with a link to the game, and opening outside addresses the way each platform allows.
import { esc } from '../host/escape';
import type { Platform, ShellBridge } from './platform';
import { gamePageUrl, shareUrl, type Publisher } from './publisher';

export const SHARE_TOAST = 'Link copied too, so you can paste it anywhere.';
export const OPEN_URL_COMMAND = 'plugin:opener|open_url';

export function shareHtml(text: string): string {
  return `<button class="zq-share" data-zq="share" data-arg="${esc(text)}"><span class="zq-send"></span>Challenge a friend</button>`;
}

/** What the share text is made from: the card's heading, its whole text and its score, if shown. */
export interface CardFacts {
  heading: string;
  text: string;
  /** The trimmed score; empty when the card shows none. */
  score: string;
}

/** The boast for a results card of the game called `title`. */
export function cardShareText(card: CardFacts, title: string): string {
  if (/daily/i.test(card.text)) {
    return card.score
      ? `I finished today's ${title} daily challenge with ${card.score}. Can you beat me?`
      : `I finished today's ${title} daily challenge. Can you beat me?`;
  }
  const heading = card.heading.replace(/[!.]$/, '');
  return `${heading} in ${title}${card.score ? `: ${card.score}` : ''}. Can you beat me?`;
}

/** The narrow view of the window that opening links needs. */
export interface LinkWindow {
  open(url: string, target: string): { opener: unknown } | null;
  location: { assign(url: string): void };
}

/**
 * Opens an outside address: through the shell on the desktop (a refusal leaves the game where it
 * is: the shell lets its window navigate nowhere else), in place on Android, and in a new detached browsing context on the web (in place when
 * a pop-up blocker stops that).
 */
export function openLink(url: string, win: LinkWindow, platform: Platform, bridge: ShellBridge | null): void {
  const here = () => win.location.assign(url);
  if (bridge) {
    let asked: Promise<unknown>;
    try {
      asked = bridge.invoke(OPEN_URL_COMMAND, { url });
    } catch {
      asked = Promise.reject(new Error('bridge refused'));
    }
    asked.catch(() => undefined);
    return;
  }
  if (platform === 'android') return here();
  let opened: { opener: unknown } | null = null;
  try {
    opened = win.open(url, '_blank');
  } catch {
    opened = null;
  }
  if (opened) opened.opener = null;
  else here();
}

export interface ShareDeps {
  game: string;
  title: string;
  platform: Platform;
  publisher: Publisher;
  clipboard(): Pick<Clipboard, 'writeText'> | null;
  /** The system share sheet, where the browser offers one. */
  shareSheet(): ((data: ShareData) => Promise<void>) | null;
  openLink(url: string): void;
  toast(text: string): void;
}

/**
 * Shares the boast with the game's link (or another page of it, such as a run's replay); resolves
 * once the player has been sent somewhere.
 */
export async function share(d: ShareDeps, text: string, link = gamePageUrl(d.game, d.publisher)): Promise<void> {
  const full = `${text} ${link}`;
  try {
    // Not awaited: the share sheet must open while the click still counts as the player's.
    d.clipboard()?.writeText(full).catch(() => undefined);
  } catch {
    // No clipboard: the share sheet or the messaging link still carry the text.
  }
  const sheet = d.platform === 'web' ? d.shareSheet() : null;
  if (sheet) {
    try {
      await sheet({ title: d.title, text, url: link });
      return;
    } catch (error) {
      // The player closed the sheet: that is their answer, not a failure.
      if (isObjectNamed(error, 'AbortError')) return;
    }
  }
  d.openLink(shareUrl(full, d.publisher));
  d.toast(SHARE_TOAST);
}

const isObjectNamed = (value: unknown, name: string): boolean =>
  typeof value === 'object' && value !== null && (value as { name?: unknown }).name === name;
