// The network-facing half of the services, in its first form: the share button's markup and
// the mark on results cards. The player key, sync, sharing, links, update check and hello are
// not wired yet; their buttons do nothing until they are.
import { esc } from '../host/escape';
import type { Connected, ServicesContext } from './context';

export function shareButtonHtml(text: string): string {
  return `<button class="zq-share" data-zq="share" data-arg="${esc(text)}"><span class="zq-send"></span>Challenge a friend</button>`;
}

export function connect(_ctx: ServicesContext): Connected {
  return {
    makekey() {},
    copykey() {},
    usekey() {},
    share(_text: string) {},
    openGame(_id: string) {},
    addResults(card: HTMLElement) {
      card.setAttribute('data-zq-more', '1');
    },
    shareHtml: shareButtonHtml,
    shownKey: () => '',
    start() {},
  };
}
