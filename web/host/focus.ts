// Where the keyboard focus goes as cards and services panels come and go: into a layer when it
// opens, onto the same button when the layer is rebuilt (panels are rebuilt whole on every
// change), and back to where it was when the layer closes. It also names each open card and
// panel as a modal dialog after its heading.
import { focusables } from './keyboard';

/** A selector that finds the same button again after its panel was rebuilt. */
export function signature(el: Element): string {
  // A day's buttons in a list (Past days) differ only by their day.
  const attrs = ['data-a', 'data-zq', 'data-arg', 'data-day', 'data-rank', 'data-k', 'data-v', 'data-b', 'data-n', 'id'];
  const parts: string[] = [];
  for (const name of attrs) {
    const value = el.getAttribute(name);
    if (value !== null) parts.push(`[${name}="${value.replace(/["\\]/g, '\\$&')}"]`);
  }
  return parts.length > 0 ? el.tagName.toLowerCase() + parts.join('') : '';
}

interface Opened {
  layer: HTMLElement;
  /** The element focused before the layer opened, and how to find it again. */
  opener: HTMLElement | null;
  openerSig: string;
  /** The last control focused inside the layer. */
  lastSig: string;
}

export interface FocusDeps {
  doc: Document;
  /** The modal layers from bottom to top; each is open when `isOpen` says so. */
  layers: () => HTMLElement[];
  isOpen: (layer: HTMLElement) => boolean;
}

export class FocusKeeper {
  private stack: Opened[] = [];

  constructor(private readonly deps: FocusDeps) {
    deps.doc.addEventListener('focusin', (event) => {
      const top = this.stack[this.stack.length - 1];
      const el = event.target as Element | null;
      if (top && el && top.layer.contains(el)) top.lastSig = signature(el);
    });
  }

  /** The open layer on top, if any. */
  top(): HTMLElement | null {
    const open = this.deps.layers().filter((l) => this.deps.isOpen(l));
    return open[open.length - 1] ?? null;
  }

  /** Brings the focus in line with the layers; call after any of them changed. */
  update(): void {
    const { doc } = this.deps;
    const open = this.deps.layers().filter((l) => this.deps.isOpen(l));
    // Layers that closed hand the focus back to what had it before they opened.
    while (this.stack.length > 0 && !open.includes(this.stack[this.stack.length - 1].layer)) {
      const gone = this.stack.pop() as Opened;
      const covered = this.stack[this.stack.length - 1];
      if (covered) this.settle(covered);
      else this.restore(gone);
    }
    for (const layer of open) {
      if (this.stack.some((o) => o.layer === layer)) continue;
      const active = doc.activeElement as HTMLElement | null;
      const opener = active && active !== doc.body && !layer.contains(active) ? active : null;
      this.stack.push({ layer, opener, openerSig: opener ? signature(opener) : '', lastSig: '' });
    }
    const top = this.stack[this.stack.length - 1];
    if (top) {
      nameDialogs(top.layer);
      this.settle(top);
    }
  }

  /** Keeps the focus inside the top layer: the same control as before, or its first. */
  private settle(o: Opened): void {
    const active = this.deps.doc.activeElement;
    if (active && o.layer.contains(active) && active !== o.layer) return;
    const again = o.lastSig ? o.layer.querySelector<HTMLElement>(o.lastSig) : null;
    const target = again ?? preferred(o.layer);
    target?.focus();
  }

  private restore(o: Opened): void {
    const { doc } = this.deps;
    const active = doc.activeElement;
    // Something the closing action focused on purpose keeps the focus.
    if (active && active !== doc.body) return;
    let back: HTMLElement | null = o.opener && o.opener.isConnected ? o.opener : null;
    if (!back && o.openerSig) back = doc.querySelector<HTMLElement>(o.openerSig);
    back?.focus();
  }
}

/** The first control of a layer, passing over a panel's close button when it has others. */
function preferred(layer: HTMLElement): HTMLElement | null {
  const items = focusables(layer);
  return items.find((el) => !el.matches('.zq-x')) ?? items[0] ?? null;
}

let dialogs = 0;

/** Each card and panel is a modal dialog named by its heading. */
function nameDialogs(layer: HTMLElement): void {
  for (const box of Array.from(layer.querySelectorAll<HTMLElement>('.m3-card, .zq-panel'))) {
    if (box.getAttribute('role') === 'dialog') continue;
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    const heading = box.querySelector('h2');
    if (heading) {
      if (!heading.id) heading.id = `dialog-title-${++dialogs}`;
      box.setAttribute('aria-labelledby', heading.id);
    }
  }
}
