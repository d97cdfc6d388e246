// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { controlsCardHtml, controlsOrder } from './cards';
import { controlsKey, takeControlsCard, touchFirst } from './first-play';
import { brokenStore, memoryStore } from './test-stores';

describe('the first-play controls card', () => {
  it.each([
    ['nothing stored', undefined, true, '["bubble"]'],
    ['another look seen', '["orb"]', true, '["orb","bubble"]'],
    ['this look seen', '["orb","bubble"]', false, '["orb","bubble"]'],
    ['damaged text', '{oops', true, '["bubble"]'],
    ['not a list', '{"bubble":1}', true, '["bubble"]'],
  ])('%s: shows %s, then stores %s', (_, stored, shows, after) => {
    const m = memoryStore(stored === undefined ? {} : { [controlsKey('zaqpop')]: stored });
    expect(takeControlsCard(m.store, 'zaqpop', 'bubble')).toBe(shows);
    expect(m.data.get('zaqpop.controls')).toBe(after);
    // Once taken it never shows again for that look.
    expect(takeControlsCard(m.store, 'zaqpop', 'bubble')).toBe(false);
  });

  it('leaves the Save record alone, and a store that fails shows the card without a fault', () => {
    const m = memoryStore({ 'zaqpop.save.v1': '{"top":1}' });
    takeControlsCard(m.store, 'zaqpop', 'bubble');
    expect([...m.data.keys()].sort()).toEqual(['zaqpop.controls', 'zaqpop.save.v1']);
    expect(m.data.get('zaqpop.save.v1')).toBe('{"top":1}');
    expect(takeControlsCard(brokenStore({ read: true, write: true }).store, 'zaqpop', 'bubble')).toBe(true);
  });

  it.each([
    ['a coarse pointer', { '(pointer: coarse)': true }, 0, true],
    ['touch points and no hover', { '(hover: none)': true }, 5, true],
    ['touch points beside a mouse', {}, 5, false],
    ['a mouse alone', {}, 0, false],
  ] as const)('%s puts touch first: %s', (_, media, points, first) => {
    const win = {
      matchMedia: (q: string) => ({ matches: (media as Record<string, boolean>)[q] === true }),
      navigator: { maxTouchPoints: points },
    } as unknown as Window;
    expect(touchFirst(win)).toBe(first);
    expect(controlsOrder(first)[0].kind).toBe(first ? 'touch' : 'pointer');
  });

  it('names every way to play, and a click anywhere on it closes it', () => {
    const el = document.createElement('div');
    el.innerHTML = controlsCardHtml(false);
    const text = el.textContent ?? '';
    for (const word of ['Mouse', 'Touch', 'Keys', 'Space or Enter shoots', 'let go to shoot']) expect(text).toContain(word);
    expect(el.querySelector('.m3-shade')?.getAttribute('data-a')).toBe('close');
    expect(el.querySelector('.m3-card.controls button')?.getAttribute('data-a')).toBe('close');
  });
});
