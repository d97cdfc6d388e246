// Playing without a pointer: keys in a level (turn, shoot, swap, boosters, pause), on cards and
// panels (close, keep Tab inside) and on the map (scroll, back to the current level, open it).
// It turns key events into the same actions the pointer and the buttons reach.
import { heldDirection } from '../view/key-aim';
import type { PlayView } from './types';

/** What the keys act on; host.ts wires it to the real host. */
export interface KeyTarget {
  mode(): 'map' | 'play';
  /** The play view that takes input: present and not yet decided. */
  playable(): PlayView | null;
  /** The open modal layer on top: a services panel, a card, or none. */
  layer(): HTMLElement | null;
  /** Escape on a services panel or a card: its close or back action. */
  closeLayer(): void;
  /** A press of a play display button by its action (`pause`, or `boost` with the id). */
  press(action: string, id?: string): void;
  /** Scroll the map by pixels; positive shows higher levels. */
  scrollMap(dy: number): void;
  /** Bring the next level to beat into view. */
  home(): void;
  /** Start card of the next level to beat. */
  openCurrent(): void;
  pageHeight(): number;
  unlock(): void;
}

/** The parts of a key event the handler reads. */
export interface KeyPress {
  key: string;
  shiftKey: boolean;
  repeat: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

/** One level of the map's trail, in pixels. */
const MAP_STEP = 92;

const LEFT = new Set(['ArrowLeft', 'a', 'A']);
const RIGHT = new Set(['ArrowRight', 'd', 'D']);
const FIRE = new Set([' ', 'Enter']);
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The elements Tab moves between inside a layer, in document order. */
export function focusables(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => !el.closest('.hidden'));
}

const isElement = (t: EventTarget | null): t is HTMLElement =>
  !!t && typeof (t as HTMLElement).closest === 'function';

/** A button, link or field has its own use for Enter and Space. */
function onControl(t: EventTarget | null): boolean {
  return isElement(t) && t.closest('button, a[href], input, select, textarea') !== null;
}

function inTextField(t: EventTarget | null): boolean {
  return isElement(t) && t.closest('input, textarea, select') !== null;
}

/** The keys held for turning, kept between events. */
export class HeldKeys {
  left = false;
  right = false;
  fine = false;

  /** Notes a turn key going down or up; answers whether the key was one. */
  note(key: string, down: boolean): boolean {
    if (LEFT.has(key)) this.left = down;
    else if (RIGHT.has(key)) this.right = down;
    else return false;
    return true;
  }

  clear(): void {
    this.left = false;
    this.right = false;
    this.fine = false;
  }

  get direction(): -1 | 0 | 1 {
    return heldDirection(this.left, this.right);
  }
}

export class Keyboard {
  readonly held = new HeldKeys();

  constructor(private readonly t: KeyTarget) {}

  /** Handles a key going down; answers whether the page's default for it should be skipped. */
  down(e: KeyPress): boolean {
    if (e.ctrlKey || e.altKey || e.metaKey) return false;
    const layer = this.t.layer();
    if (layer) return this.onLayer(layer, e);
    // Typing into a field belongs to the field.
    if (inTextField(e.target)) return false;
    this.t.unlock();
    return this.t.mode() === 'play' ? this.inPlay(e) : this.onMap(e);
  }

  /** Handles a key coming up: only turning needs to know. */
  up(e: Pick<KeyPress, 'key' | 'shiftKey'>): void {
    const fine = this.held.fine !== e.shiftKey;
    this.held.fine = e.shiftKey;
    if (this.held.note(e.key, false) || fine) this.steer();
  }

  /** The window lost the keyboard: no key stays held. */
  blur(): void {
    this.held.clear();
    this.steer();
  }

  private steer(): void {
    this.t.playable()?.steer?.(this.held.direction, this.held.fine);
  }

  private onLayer(layer: HTMLElement, e: KeyPress): boolean {
    // While a layer is open nothing turns the aim.
    if (this.held.left || this.held.right) this.blur();
    // The first-play card gives way to any key (a modifier alone is not a press).
    if (e.key === 'Escape' || (layer.querySelector('.m3-card.controls') && !MODIFIERS.has(e.key))) {
      this.t.closeLayer();
      return true;
    }
    if (e.key === 'Tab') {
      cycleFocus(layer, e.shiftKey, e.target);
      return true;
    }
    return false;
  }

  private inPlay(e: KeyPress): boolean {
    const view = this.t.playable();
    this.held.fine = e.shiftKey;
    if (this.held.note(e.key, true)) {
      // With Shift each press, and each repeat of a held key, turns one fine step.
      if (e.shiftKey) view?.nudge?.(LEFT.has(e.key) ? -1 : 1);
      this.steer();
      return true;
    }
    // Enter on a focused button presses that button; Space always shoots. ↑ and ↓ do nothing in a
    // level: a player pressing ↑ to aim higher must not fire by accident.
    if (FIRE.has(e.key) && !(e.key === 'Enter' && onControl(e.target))) {
      if (!e.repeat) view?.shoot?.();
      return true;
    }
    if (e.repeat) return e.key === 'Tab' ? false : true;
    switch (e.key) {
      case 'x':
      case 'X':
        view?.swap?.();
        return true;
      case '1':
        this.t.press('boost', 'bomb');
        return true;
      case '2':
        this.t.press('boost', 'rainbow');
        return true;
      case 'p':
      case 'P':
      case 'Escape':
        this.t.press('pause');
        return true;
      case 'Shift':
        this.steer();
        return false;
    }
    return false;
  }

  private onMap(e: KeyPress): boolean {
    const page = Math.max(MAP_STEP, Math.floor((0.8 * this.t.pageHeight()) / MAP_STEP) * MAP_STEP);
    switch (e.key) {
      case 'ArrowRight':
      case 'ArrowUp':
        this.t.scrollMap(MAP_STEP);
        return true;
      case 'ArrowLeft':
      case 'ArrowDown':
        this.t.scrollMap(-MAP_STEP);
        return true;
      case 'PageUp':
        this.t.scrollMap(page);
        return true;
      case 'PageDown':
        this.t.scrollMap(-page);
        return true;
      case 'Home':
        this.t.home();
        return true;
      case 'Enter':
        if (onControl(e.target) || e.repeat) return false;
        this.t.openCurrent();
        return true;
    }
    return false;
  }
}

/** Moves focus to the next (or previous) control of the layer, wrapping round at either end. */
export function cycleFocus(layer: HTMLElement, back: boolean, from: EventTarget | null): void {
  const items = focusables(layer);
  if (items.length === 0) return;
  const at = isElement(from) ? items.indexOf(from) : -1;
  let next: number;
  if (at < 0) next = back ? items.length - 1 : 0;
  else next = (at + (back ? -1 : 1) + items.length) % items.length;
  items[next].focus();
}
