// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { showNotice, showToast, TOAST_GONE_MS, TOAST_OUT_MS } from './toast';

function timers() {
  let now = 0;
  const queue: { at: number; run: () => void }[] = [];
  return {
    later: (ms: number, run: () => void) => {
      queue.push({ at: now + ms, run });
    },
    advance(ms: number) {
      now += ms;
      for (const t of queue.filter((t) => t.at <= now)) {
        queue.splice(queue.indexOf(t), 1);
        t.run();
      }
    },
  };
}

const shown = () => [...document.querySelectorAll('#zq-toasts .zq-toast')].map((t) => t.textContent);

describe('toasts', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });

  it('a third toast within 2.6 s removes the first; never more than two', () => {
    const t = timers();
    showToast(document, 'one', t.later);
    t.advance(500);
    showToast(document, 'two', t.later);
    t.advance(500);
    showToast(document, 'three', t.later);
    expect(shown()).toEqual(['two', 'three']);
    expect(document.querySelectorAll('#zq-toasts')).toHaveLength(1);
  });

  it('fades out at 2.6 s and is gone at 3.1 s', () => {
    const t = timers();
    const toast = showToast(document, 'hello', t.later);
    t.advance(TOAST_OUT_MS - 1);
    expect(toast.classList.contains('out')).toBe(false);
    t.advance(1);
    expect(toast.classList.contains('out')).toBe(true);
    t.advance(TOAST_GONE_MS - TOAST_OUT_MS);
    expect(shown()).toEqual([]);
  });

  it('shows its text as text, never as markup', () => {
    showToast(document, '<b>New</b>: <img src=x>', () => {});
    expect(document.querySelector('.zq-toast img, .zq-toast b')).toBeNull();
    expect(shown()).toEqual(['<b>New</b>: <img src=x>']);
  });
});

describe('notice', () => {
  it('holds the spinner, the escaped message and the reassurance line', () => {
    document.body.innerHTML = '';
    showNotice(document, 'Updating <zaqpop> to version 0.4.0…');
    const notice = document.getElementById('zq-notice')!;
    expect(notice.querySelector('.zq-spin')).not.toBeNull();
    expect(notice.querySelector('b')?.textContent).toBe('Updating <zaqpop> to version 0.4.0…');
    expect(notice.querySelector('small')?.textContent).toBe('This takes a few seconds. Your progress is safe.');
  });
});
