// "Watch" and "Share run" for a daily run: the pair of buttons the results card gains once the
// board has the player's run, the link that opens a run's replay in the publisher's web game, and
// taking a spent `#watch=` link out of the address (the host's own helper).
import { esc } from '../host/escape';
import { parseRunLink, linkText, watchHash, type RunLink } from '../host/watch';
import { gamePageUrl, type Publisher } from './publisher';
import { cardShareText } from './share';

export { clearWatchHash } from '../host/watch';

/** The publisher's web game, opening the run's replay. */
export function watchLinkUrl(game: string, link: RunLink, publisher?: Publisher): string {
  return gamePageUrl(game, publisher) + watchHash(link);
}

/** A "Share run" button: the share text and the run it links to. */
export function shareRunHtml(text: string, link: RunLink): string {
  return (
    `<button class="zq-btn zq-share-run" data-zq="share-run" data-arg="${esc(text)}" data-watch="${esc(linkText(link))}">` +
    '<span class="zq-send"></span>Share run</button>'
  );
}

/** The run a "Share run" button links to, read again from its markup. */
export function shareRunLink(el: Element): RunLink | null {
  return parseRunLink(el.getAttribute('data-watch') ?? '');
}

/**
 * Puts "Watch" (the player's own run of that day and look) and, with the run's code, "Share run"
 * under the results card's rank line; the share text is the card's own boast.
 */
export function addRunActions(doc: Document | undefined, day: string, look: string, code: string | undefined, title: string): void {
  const card = doc?.querySelector<HTMLElement>('.results');
  const line = card?.querySelector('.m3-rank');
  if (!card || !line || card.querySelector('.zq-runacts')) return;
  const boast =
    card.querySelector('.zq-share')?.getAttribute('data-arg') ??
    cardShareText(
      {
        heading: card.querySelector('h2')?.textContent?.trim() ?? '',
        text: card.textContent ?? '',
        score: card.querySelector('.big-score')?.textContent?.trim() ?? '',
      },
      title,
    );
  const watch =
    `<button class="zq-btn" data-zq="watch" data-day="${esc(day)}" data-look="${esc(look)}" data-own="1"` +
    ' aria-label="Watch your run">Watch</button>';
  const share = code ? shareRunHtml(boast, { code }) : '';
  line.insertAdjacentHTML('afterend', `<div class="zq-runacts">${watch}${share}</div>`);
}
