// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { Keyboard } from './keyboard';
import type { KeyPress, KeyTarget } from './keyboard';
import type { PlayView } from './types';

/** A key target that writes down what the keys asked for. */
function target(mode: 'map' | 'play', layer: HTMLElement | null = null) {
  const log: string[] = [];
  const view = {
    steer: (d: number, fine: boolean) => log.push(`steer ${d}${fine ? ' fine' : ''}`),
    nudge: (d: number) => log.push(`nudge ${d}`),
    shoot: () => log.push('shoot'),
    swap: () => log.push('swap'),
  } as unknown as PlayView;
  const t: KeyTarget = {
    mode: () => mode,
    playable: () => view,
    layer: () => layer,
    closeLayer: () => log.push('close'),
    press: (action, id) => log.push(id ? `${action} ${id}` : action),
    scrollMap: (dy) => log.push(`scroll ${dy}`),
    home: () => log.push('home'),
    openCurrent: () => log.push('open'),
    pageHeight: () => 800,
    unlock: () => {},
  };
  return { keys: new Keyboard(t), log };
}

const press = (key: string, more: Partial<KeyPress> = {}): KeyPress => ({
  key,
  shiftKey: false,
  repeat: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  target: null,
  ...more,
});

describe('keys in a level', () => {
  it.each([
    [' ', 'shoot'],
    ['Enter', 'shoot'],
    ['x', 'swap'],
    ['1', 'boost bomb'],
    ['2', 'boost rainbow'],
    ['p', 'pause'],
    ['Escape', 'pause'],
  ])('%j asks for %s', (key, action) => {
    const { keys, log } = target('play');
    expect(keys.down(press(key))).toBe(true);
    expect(log).toEqual([action]);
  });

  it.each(['ArrowUp', 'ArrowDown'])('%s neither shoots nor turns', (key) => {
    const { keys, log } = target('play');
    keys.down(press(key));
    keys.down(press(key, { repeat: true }));
    keys.up({ key, shiftKey: false });
    expect(log).toEqual([]);
  });

  it('turn while held, a fine step per press with Shift, and stop when let go or when the window loses the keys', () => {
    const { keys, log } = target('play');
    keys.down(press('ArrowLeft'));
    keys.down(press('D', { shiftKey: true }));
    keys.down(press('D', { shiftKey: true, repeat: true }));
    keys.up({ key: 'ArrowLeft', shiftKey: true });
    keys.up({ key: 'Shift', shiftKey: false });
    keys.blur();
    expect(log).toEqual([
      'steer -1',
      'nudge 1',
      'steer 0 fine',
      'nudge 1',
      'steer 0 fine',
      'steer 1 fine',
      'steer 1',
      'steer 0',
    ]);
  });

  it('a held fire key does not fire again on repeat, and key chords are left alone', () => {
    const { keys, log } = target('play');
    keys.down(press(' ', { repeat: true }));
    expect(keys.down(press('r', { ctrlKey: true }))).toBe(false);
    expect(log).toEqual([]);
  });
});

describe('keys on the map', () => {
  it.each([
    ['ArrowRight', 'scroll 92'],
    ['ArrowLeft', 'scroll -92'],
    ['PageUp', 'scroll 552'],
    ['PageDown', 'scroll -552'],
    ['Home', 'home'],
    ['Enter', 'open'],
  ])('%s asks for %s', (key, action) => {
    const { keys, log } = target('map');
    keys.down(press(key));
    expect(log).toEqual([action]);
  });
});

describe('keys over a card or panel', () => {
  it('Escape closes it and nothing reaches the level or the map', () => {
    const layer = document.createElement('div');
    const { keys, log } = target('play', layer);
    expect(keys.down(press('Escape'))).toBe(true);
    keys.down(press(' '));
    keys.down(press('ArrowLeft'));
    expect(log).toEqual(['close']);
  });

  it('the first-play card gives way to any key but a modifier alone, and the key does nothing else', () => {
    const layer = document.createElement('div');
    layer.innerHTML = '<div class="m3-shade" data-a="close"><div class="m3-card controls"></div></div>';
    for (const key of [' ', 'ArrowLeft', 'q', 'Enter']) {
      const { keys, log } = target('play', layer);
      keys.down(press('Shift', { shiftKey: true }));
      expect(log).toEqual([]);
      expect(keys.down(press(key))).toBe(true);
      expect(log).toEqual(['close']);
    }
  });

  it('Tab goes round its buttons, forwards and back', () => {
    const layer = document.createElement('div');
    layer.innerHTML = '<button id="a">a</button><button id="b" disabled>b</button><button id="c">c</button>';
    document.body.appendChild(layer);
    const [a, , c] = Array.from(layer.querySelectorAll('button'));
    const { keys } = target('map', layer);
    a.focus();
    keys.down(press('Tab', { target: a }));
    expect(document.activeElement).toBe(c);
    keys.down(press('Tab', { target: c }));
    expect(document.activeElement).toBe(a);
    keys.down(press('Tab', { target: a, shiftKey: true }));
    expect(document.activeElement).toBe(c);
    layer.remove();
  });
});
