// Short messages at the top of the window (never more than two at once), and the full-window
// notice that announces an update and stays until the program restarts.
import { esc } from '../host/escape';

export const TOAST_OUT_MS = 2600;
export const TOAST_GONE_MS = 3100;
const MAX_TOASTS = 2;

export type Later = (ms: number, run: () => void) => void;

/** Shows the text as plain text; the oldest toasts make way so at most two show. */
export function showToast(doc: Document, text: string, later: Later): HTMLElement {
  let box = doc.getElementById('zq-toasts');
  if (!box) {
    box = doc.createElement('div');
    box.id = 'zq-toasts';
    // Read out when the player's screen reader is free, without interrupting.
    box.setAttribute('role', 'status');
    box.setAttribute('aria-live', 'polite');
    doc.body.appendChild(box);
  }
  while (box.children.length >= MAX_TOASTS) box.firstElementChild?.remove();
  const toast = doc.createElement('div');
  toast.className = 'zq-toast';
  toast.textContent = text;
  box.appendChild(toast);
  later(TOAST_OUT_MS, () => toast.classList.add('out'));
  later(TOAST_GONE_MS, () => toast.remove());
  return toast;
}

export const NOTICE_LINE = 'This takes a few seconds. Your progress is safe.';

/** The blocking notice with a spinner; only a failed update takes it down again. */
export function showNotice(doc: Document, text: string): HTMLElement {
  const notice = doc.createElement('div');
  notice.id = 'zq-notice';
  notice.setAttribute('role', 'alertdialog');
  notice.innerHTML = `<div class="zq-spin"></div><b>${esc(text)}</b><small>${NOTICE_LINE}</small>`;
  doc.body.appendChild(notice);
  return notice;
}

/** Takes the notice down, when one shows. */
export function hideNotice(doc: Document): void {
  doc.getElementById('zq-notice')?.remove();
}
