// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { addResults } from './results';
import { shareHtml } from './share';

function card(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body.firstElementChild as HTMLElement;
}

const at = new Date(2026, 11, 31, 12);

describe('results additions', () => {
  it('a lost level gets a share button without score and the more-games block, at the end', () => {
    const c = card('<div class="results lose"><h2>Out of shots</h2><button data-a="retry">Try again</button></div>');
    addResults(c, 'zaqpop', 'zaqpop', at);
    expect(c.getAttribute('data-zq-more')).toBe('1');
    const share = c.querySelector('.zq-share') as HTMLElement;
    expect(share.getAttribute('data-zq')).toBe('share');
    expect(share.getAttribute('data-arg')).toBe('Out of shots in zaqpop. Can you beat me?');
    expect(share.textContent).toBe('Challenge a friend');
    expect(share.previousElementSibling?.getAttribute('data-a')).toBe('retry');
    expect(c.lastElementChild?.className).toBe('zq-more');
  });

  it('a card with the host\'s own share button only gains the block', () => {
    const c = card(`<div class="results win"><h2>Level 3 complete!</h2><div class="big-score">900</div>${shareHtml('Three stars!')}</div>`);
    addResults(c, 'zaqpop', 'zaqpop', at);
    expect(c.querySelectorAll('.zq-share')).toHaveLength(1);
    expect(c.querySelector('.zq-share')?.getAttribute('data-arg')).toBe('Three stars!');
    expect(c.querySelectorAll('.zq-more')).toHaveLength(1);
  });

  it('goes before the last row, with the score in its text', () => {
    const c = card(
      '<div class="results"><h2>Level 12 complete!</h2><div class="big-score"> 1,234 </div>' +
        '<div class="row" id="first"></div><div class="row" id="last"></div></div>',
    );
    addResults(c, 'zaqpop', 'zaqpop', at);
    const share = c.querySelector('.zq-share') as HTMLElement;
    expect(share.nextElementSibling?.id).toBe('last');
    expect(share.getAttribute('data-arg')).toBe('Level 12 complete in zaqpop: 1,234. Can you beat me?');
  });

  it('the block holds the caption and four game buttons of the day, escaped', () => {
    const c = card('<div class="results"><h2>A <b>bold</b> "title"</h2></div>');
    addResults(c, 'zaqpop', 'zaqpop', at);
    const more = c.querySelector('.zq-more') as HTMLElement;
    expect(more.textContent).toContain('More zaqora games');
    const games = [...more.querySelectorAll('.zq-more-row .zq-more-g')];
    expect(games).toHaveLength(4);
    for (const g of games) {
      const id = g.getAttribute('data-arg') ?? '';
      expect(g.getAttribute('data-zq')).toBe('game');
      expect(g.classList.contains(`zq-g-${id}`)).toBe(true);
      expect(g.querySelector('b')?.textContent).toBe(id);
      expect(g.querySelector('small')?.textContent).not.toBe('');
    }
    expect(c.querySelector('.zq-share')?.getAttribute('data-arg')).toBe('A bold "title" in zaqpop. Can you beat me?');
  });
});
