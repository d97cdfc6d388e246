// The bar over the board while a run is watched: whose run and its score, pause or resume, the
// speed, skip to the end, share and close, and the shot under way, announced politely. Its
// controls are updated in place, so the focus stays on the button the player is on.
import { esc } from './escape';
import { groupDigits } from './format';
import { SPEEDS, type Speed } from './watch';

export type BarAction = 'pause' | 'skip' | 'close' | `speed-${Speed}`;

export interface WatchBarData {
  name: string;
  score: number;
  /** The share button's markup (the services' "Share run"), or the empty text. */
  share: string;
}

export function watchBarHtml(d: WatchBarData): string {
  const speeds = SPEEDS.map(
    (s) =>
      `<button class="m3-wbtn m3-wspeed${s === 1 ? ' on' : ''}" data-w="speed-${s}" aria-pressed="${s === 1}"` +
      ` aria-label="Speed ${s}×">${s}×</button>`,
  ).join('');
  return (
    `<p class="m3-wtitle">Watching <b>${esc(d.name)}</b> — ${groupDigits(d.score)}</p>` +
    '<div class="m3-wrow">' +
    '<button class="m3-wbtn" data-w="pause" aria-pressed="false">Pause</button>' +
    `<span class="m3-wspeeds" role="group" aria-label="Speed">${speeds}</span>` +
    '<button class="m3-wbtn" data-w="skip">Skip to end</button>' +
    d.share +
    '<button class="m3-wbtn" data-w="close">Close</button>' +
    '</div>' +
    '<p class="m3-wlive" aria-live="polite"></p>'
  );
}

export class WatchBar {
  readonly el: HTMLElement;

  constructor(doc: Document, data: WatchBarData, act: (action: BarAction) => void) {
    this.el = doc.createElement('div');
    this.el.id = 'm3-watch';
    this.el.className = 'm3-watch';
    this.el.setAttribute('role', 'region');
    this.el.setAttribute('aria-label', 'Watching a run');
    this.el.innerHTML = watchBarHtml(data);
    this.el.addEventListener('click', (event) => {
      const button = (event.target as Element | null)?.closest?.('[data-w]');
      if (!button || (button as HTMLButtonElement).disabled) return;
      act(button.getAttribute('data-w') as BarAction);
    });
    doc.body.appendChild(this.el);
  }

  private button(action: string): HTMLButtonElement | null {
    return this.el.querySelector<HTMLButtonElement>(`[data-w="${action}"]`);
  }

  paused(on: boolean): void {
    const b = this.button('pause');
    if (!b) return;
    b.textContent = on ? 'Resume' : 'Pause';
    b.setAttribute('aria-pressed', String(on));
    this.el.classList.toggle('paused', on);
  }

  speed(s: Speed): void {
    for (const v of SPEEDS) {
      const b = this.button(`speed-${v}`);
      b?.classList.toggle('on', v === s);
      b?.setAttribute('aria-pressed', String(v === s));
    }
  }

  /** "shot 12 of 31", read out politely. */
  progress(shot: number, total: number): void {
    this.say(`shot ${shot} of ${total}`);
  }

  /** The run's end: its score and stars; pause, speed and skip have nothing left to do. */
  end(score: number, stars: number): void {
    this.el.setAttribute('data-state', 'end');
    const moveOn = this.el.contains(this.el.ownerDocument.activeElement) && (this.el.ownerDocument.activeElement as HTMLButtonElement).matches('[data-w=pause], [data-w=skip], .m3-wspeed');
    for (const b of this.el.querySelectorAll<HTMLButtonElement>('[data-w=pause], [data-w=skip], .m3-wspeed')) b.disabled = true;
    if (moveOn) this.button('close')?.focus();
    this.say(`The end: ${groupDigits(score)} · ${stars} ${stars === 1 ? 'star' : 'stars'}`);
    const live = this.el.querySelector('.m3-wlive');
    live?.insertAdjacentHTML('beforebegin', `<p class="m3-wend"><b>${groupDigits(score)}</b> <span class="m3-wstars" aria-hidden="true">${'★'.repeat(stars)}${'☆'.repeat(Math.max(0, 3 - stars))}</span></p>`);
  }

  /** A run this page cannot replay as it was played. */
  broken(text: string): void {
    this.el.setAttribute('data-state', 'end');
    for (const b of this.el.querySelectorAll<HTMLButtonElement>('[data-w=pause], [data-w=skip], .m3-wspeed')) b.disabled = true;
    this.button('close')?.focus();
    this.say(text);
  }

  private say(text: string): void {
    const live = this.el.querySelector('.m3-wlive');
    if (live) live.textContent = text;
  }

  remove(): void {
    this.el.remove();
  }
}
