// What every results card of the host gains once: a "Challenge a friend" button (unless the host
// put its own there) and the "More zaqora games" block.
import type { Moment } from './calendar';
import { cardShareText, shareHtml } from './share';
import { moreGamesHtml } from './siblings';

export function addResults(card: HTMLElement, title: string, game: string, moment: Moment): void {
  card.setAttribute('data-zq-more', '1');
  if (!card.querySelector('.zq-share')) {
    const text = cardShareText(
      {
        heading: card.querySelector('h2')?.textContent?.trim() ?? '',
        text: card.textContent ?? '',
        score: card.querySelector('.big-score')?.textContent?.trim() ?? '',
      },
      title,
    );
    const rows = card.querySelectorAll('.row');
    const lastRow = rows.length > 0 ? rows[rows.length - 1] : null;
    if (lastRow) lastRow.insertAdjacentHTML('beforebegin', shareHtml(text));
    else card.insertAdjacentHTML('beforeend', shareHtml(text));
  }
  if (!card.querySelector('.zq-more')) card.insertAdjacentHTML('beforeend', moreGamesHtml(moment, game));
}
