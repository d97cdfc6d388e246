// The controller in a simulated page: start-up, the click dispatch table, the panels it opens,
// backdrop closing, the key field, the daily gift prompt and season points.
import { Window } from 'happy-dom';
import { describe, expect, it, vi } from 'vitest';
import { memoryStore } from '../host/test-stores';
import type { LookItem } from '../host/types';
import type { Connected } from './context';
import { createController } from './controller';

const WINTER_DAY = new Date(2026, 11, 15, 12);

function start(opts: { stored?: Record<string, string>; search?: string; now?: Date; reduce?: boolean } = {}) {
  const win = new Window({ url: `http://localhost/${opts.search ?? ''}` });
  const doc = win.document as unknown as Document;
  const memory = memoryStore(opts.stored);
  const applied: [string, string | null][] = [];
  const effects: [string, boolean][] = [];
  const net: string[] = [];
  const connected: Connected = {
    makekey: () => net.push('makekey'),
    copykey: () => net.push('copykey'),
    usekey: () => net.push('usekey'),
    share: (text) => net.push(`share:${text}`),
    openGame: (id) => net.push(`game:${id}`),
    addResults: (card) => {
      card.setAttribute('data-zq-more', '1');
      net.push('results');
    },
    shareHtml: (text) => `<button class="zq-share">${text}</button>`,
    shownKey: () => 'ZAQ-AAAAA-BBBBB-CCCCC-DDDDD',
    start: () => net.push('start'),
  };
  const host = {
    game: 'zaqpop',
    title: 'zaqpop',
    version: '0.3.2',
    slots: ['board', 'sparkle'],
    apply: (slot: string, item: LookItem | null) => applied.push([slot, item ? String(item.id) : null]),
    onOpen: vi.fn(),
    onClose: vi.fn(),
    practice: vi.fn(),
    watch: vi.fn(),
  };
  const services = createController({
    win: win as unknown as globalThis.Window,
    store: memory.store,
    storeKeys: () => [...memory.data.keys()],
    fetch: async () => new Response('', { status: 404 }),
    clock: () => new Date((opts.now ?? WINTER_DAY).getTime()),
    platform: 'web',
    effects: () => ({ set: (kind, _p, _m, golden) => effects.push([kind, golden]) }),
    connect: () => connected,
  });
  const root = () => doc.getElementById('zq') as HTMLElement;
  const click = (selector: string) => {
    const el = doc.querySelector<HTMLElement>(selector);
    if (!el) throw new Error(`nothing matches ${selector}`);
    el.click();
  };
  const toasts = () => [...doc.querySelectorAll('.zq-toast')].map((t) => t.textContent);
  const wallet = () => JSON.parse(memory.data.get('zaqora.zq.zaqpop') ?? '{}');
  const init = () => services.init(host);
  return { win, doc, memory, services, host, init, applied, effects, net, root, click, toasts, wallet };
}

const stored = (record: object) => ({ 'zaqora.zq.zaqpop': JSON.stringify({ v: 1, ...record }) });

describe('before start-up', () => {
  it('has no menu bar, and points and the daily prompt do nothing', () => {
    const t = start();
    expect(t.services.menuHtml()).toBe('');
    t.services.points(5);
    t.services.autoDaily();
    expect(t.doc.getElementById('zq')).toBeNull();
    expect(t.memory.writes()).toBe(0);
  });
});

describe('start-up', () => {
  it('makes the hidden root, applies the season, restores owned looks, starts the effect and the network half', () => {
    const t = start({ stored: stored({ inv: ['aurora-board'], eq: { board: 'aurora-board', sparkle: 'candy-sparkle', fx: 'fx-winter' } }) });
    t.init();
    expect(t.root().className).toBe('zq-hidden');
    expect(t.root().innerHTML).toBe('');
    expect(t.doc.body.getAttribute('data-season')).toBe('winter');
    expect(t.doc.documentElement.style.getPropertyValue('--zq-deep')).toBe('#1c2f5c');
    // Candy is not owned: it stays in eq but is not applied.
    expect(t.applied).toEqual([['board', 'aurora-board']]);
    expect(t.effects).toEqual([['snow', false]]);
    expect(t.net).toEqual(['start']);
    // Loading never writes.
    expect(t.memory.writes()).toBe(0);
  });

  it('the diagnostic season parameter fixes the clock', () => {
    const t = start({ search: '?debug&season=halloween' });
    t.init();
    expect(t.doc.body.getAttribute('data-season')).toBe('halloween');
    expect(t.services.menuHtml()).toContain('14 days left');
  });
});

describe('click dispatch', () => {
  it('opens panels, replacing the content without telling the host twice', () => {
    const t = start();
    t.init();
    t.doc.getElementById('hud')?.remove();
    t.doc.body.insertAdjacentHTML('beforeend', `<div id="hud">${t.services.menuHtml()}</div>`);
    t.click('#hud [data-zq="daily"] .zq-ic');
    expect(t.root().className).toBe('zq-open');
    expect(t.root().querySelector('h2')?.textContent).toBe('Daily gift');
    t.click('#zq [data-zq="shop"]');
    expect(t.root().querySelector('h2')?.textContent).toBe('Shop');
    t.click('#hud [data-zq="season"]');
    expect(t.root().querySelector('h2')?.textContent).toBe('Winter season');
    expect(t.host.onOpen).toHaveBeenCalledTimes(1);
    expect(t.root().querySelectorAll('.zq-panel')).toHaveLength(1);
  });

  it('claims the daily gift with its toast and season points, then shows it claimed', () => {
    const t = start({ stored: stored({ seasons: { 'winter-2026': { pts: 5, free: [], prem: [] } } }) });
    t.init();
    t.services.autoDaily();
    t.click('[data-zq="take-daily"]');
    expect(t.toasts()).toEqual(['+10 gems', 'Winter reward ready! Open the season to claim it.']);
    expect(t.wallet().gems).toBe(10);
    expect(t.wallet().seasons['winter-2026'].pts).toBe(10);
    expect(t.root().textContent).toContain('Claimed today. Come back tomorrow!');
    expect(t.root().querySelector('[data-zq="take-daily"]')).toBeNull();
  });

  it('claims one reward, then all the others, re-opening the season panel each time', () => {
    const t = start({ stored: stored({ seasons: { 'winter-2026': { pts: 45, free: [], prem: [] } } }) });
    t.init();
    t.click('body'); // a click on nothing does nothing
    t.services.points(0);
    expect(t.root().className).toBe('zq-hidden');
    t.doc.body.insertAdjacentHTML('beforeend', t.services.menuHtml());
    expect(t.doc.querySelector('.zq-badge')?.textContent).toBe('4');
    t.click('.zq-season');
    t.click('[data-zq="claim"][data-arg="1:p"]');
    expect(t.toasts()).toEqual(['New: Winter deluxe board']);
    expect(t.root().querySelectorAll('[data-zq="claim"]')).toHaveLength(3);
    t.click('[data-zq="claim-all"]');
    expect(t.toasts()).toEqual(['New: Winter deluxe board', 'All rewards claimed!']);
    expect(t.wallet().gems).toBe(40);
    expect(t.wallet().inv).toEqual(['winter-board-deluxe', 'winter-board']);
    expect(t.root().querySelectorAll('.zq-tick')).toHaveLength(4);
    expect(t.root().querySelector('h2')?.textContent).toBe('Winter season');
  });

  it('buys a board look with 300 gems and uses it at once; "Using" goes back to the game\'s own', () => {
    const t = start({ stored: stored({ gems: 300 }) });
    t.init();
    t.click('body');
    t.root().insertAdjacentHTML('beforeend', '<button data-zq="shop" disabled>x</button>');
    t.click('#zq [disabled]');
    expect(t.root().className).toBe('zq-hidden');
    t.services.autoDaily();
    t.click('[data-zq="shop"].zq-link');
    t.click('[data-zq="buy"][data-arg="aurora-board"]');
    expect(t.toasts()).toEqual(['Aurora board is yours!']);
    expect(t.applied).toEqual([['board', 'aurora-board']]);
    expect(t.wallet()).toMatchObject({ gems: 0, inv: ['aurora-board'], eq: { board: 'aurora-board' } });
    t.click('[data-zq="unequip"][data-arg="board"]');
    expect(t.applied.at(-1)).toEqual(['board', null]);
    expect(t.wallet().eq).toEqual({});
    t.click('[data-zq="buy"][data-arg="candy-sparkle"]');
    expect(t.toasts().at(-1)).toBe('Not enough gems yet. Claim your daily gift and season rewards.');
    expect(t.root().querySelector('h2')?.textContent).toBe('Shop');
  });

  it('sells and equips only what the player may have, whatever a button says', () => {
    const t = start({ stored: stored({ gems: 1000, inv: ['aurora-board'] }) });
    t.init();
    t.services.autoDaily();
    t.click('[data-zq="shop"].zq-link');
    const press = (action: string, id: string) => {
      t.root().insertAdjacentHTML('beforeend', `<button id="forged" data-zq="${action}" data-arg="${id}">x</button>`);
      t.click('#forged');
    };
    for (const id of ['aurora-board', 'winter-board', 'winter-board-night', 'winter-board-deluxe', 'supporter-board', 'nosuch']) {
      press('buy', id);
    }
    expect(t.wallet()).toMatchObject({ gems: 1000, inv: ['aurora-board'] });
    press('equip', 'candy-board');
    press('equip', 'winter-sparkle');
    expect(t.applied).toEqual([]);
    expect(t.wallet().eq ?? {}).toEqual({});
    // What the cards do offer still works.
    press('buy', 'candy-board');
    press('equip', 'aurora-board');
    expect(t.wallet()).toMatchObject({ gems: 700, inv: ['aurora-board', 'candy-board'], eq: { board: 'aurora-board' } });
  });

  it('switches tabs, equips a deluxe look and an effect, and turns effects off and on', () => {
    const t = start();
    t.init();
    t.services.autoDaily();
    t.click('[data-zq="shop"].zq-link');
    t.click('[data-zq="tab"][data-arg="season"]');
    t.click('[data-zq="equip"][data-arg="winter-sparkle-deluxe"]');
    expect(t.applied.at(-1)).toEqual(['sparkle', 'winter-sparkle-deluxe']);
    expect(t.root().querySelector('.zq-tab.on')?.getAttribute('data-arg')).toBe('season');
    t.click('[data-zq="tab"][data-arg="fx"]');
    t.click('[data-zq="equip"][data-arg="fx-winter-gold"]');
    expect(t.effects.at(-1)).toEqual(['snow', true]);
    t.click('[data-zq="fx"][data-arg="off"]');
    expect(t.effects.at(-1)).toEqual(['none', false]);
    expect(t.wallet()).toMatchObject({ fx: 'off', eq: { sparkle: 'winter-sparkle-deluxe' } });
    expect(t.root().querySelector('.zq-seg .on')?.textContent).toBe('Off');
    t.click('[data-zq="fx"][data-arg="auto"]');
    expect(t.effects.at(-1)).toEqual(['snow', false]);
    // The shop tab is remembered for the run.
    t.click('.zq-x');
    t.services.autoDaily();
    t.click('[data-zq="shop"].zq-link');
    expect(t.root().querySelector('.zq-tab.on')?.getAttribute('data-arg')).toBe('fx');
  });

  it('routes the key, share and game buttons to the network half', () => {
    const t = start();
    t.init();
    t.doc.body.insertAdjacentHTML(
      'beforeend',
      '<button data-zq="makekey"></button><button data-zq="copykey"></button><button data-zq="usekey"></button>' +
        '<button data-zq="share" data-arg="Beat &quot;this&quot;"></button><button data-zq="game" data-arg="zaqmatch"></button>' +
        '<button data-zq="nonsense"></button>',
    );
    for (const a of ['makekey', 'copykey', 'usekey', 'share', 'game', 'nonsense']) t.click(`[data-zq="${a}"]`);
    expect(t.net.slice(1)).toEqual(['makekey', 'copykey', 'usekey', 'share:Beat "this"', 'game:zaqmatch']);
  });
});

describe('closing', () => {
  it('the close button and the backdrop close and tell the host; a click inside the panel does not', () => {
    const t = start();
    t.init();
    t.services.autoDaily();
    t.click('#zq .zq-sub');
    expect(t.root().className).toBe('zq-open');
    t.root().dispatchEvent(new t.win.MouseEvent('click', { bubbles: true }) as unknown as Event);
    expect(t.root().className).toBe('zq-hidden');
    expect(t.root().innerHTML).toBe('');
    expect(t.host.onClose).toHaveBeenCalledTimes(1);
    t.click('body');
    t.doc.body.insertAdjacentHTML('beforeend', '<button id="s" data-zq="season"></button>');
    t.click('#s');
    t.click('.zq-x');
    expect(t.root().className).toBe('zq-hidden');
    expect(t.host.onClose).toHaveBeenCalledTimes(2);
  });
});

describe('practice of a past day', () => {
  it('"Play" gives way to the host with its day and look', () => {
    const t = start();
    t.init();
    t.doc.body.insertAdjacentHTML('beforeend', '<button id="s" data-zq="season"></button>');
    t.click('#s');
    t.root().insertAdjacentHTML('beforeend', '<button id="p" data-zq="practice" data-day="2026-12-17" data-look="orb">Play</button>');
    t.click('#p');
    expect(t.root().className).toBe('zq-hidden');
    expect(t.host.practice).toHaveBeenCalledWith('2026-12-17', 'orb');
    // The panel closed first, so the host's card is not left under it.
    expect(t.host.onClose.mock.invocationCallOrder[0]).toBeLessThan(t.host.practice.mock.invocationCallOrder[0]);
  });
});

describe('the key field', () => {
  it('keeps typing from the game and uses the key on Enter', () => {
    const t = start();
    t.init();
    const gameKeys: string[] = [];
    t.doc.addEventListener('keydown', (e) => gameKeys.push((e as KeyboardEvent).key));
    t.doc.body.insertAdjacentHTML('beforeend', '<button id="k" data-zq="shop"></button>');
    t.click('#k');
    t.click('[data-zq="tab"][data-arg="key"]');
    expect(t.root().querySelector('#zq-keytext')?.textContent).toBe('ZAQ-AAAAA-BBBBB-CCCCC-DDDDD');
    const input = t.root().querySelector('#zq-keyin') as HTMLInputElement;
    for (const key of ['a', 'Enter']) {
      input.dispatchEvent(new t.win.KeyboardEvent('keydown', { key, bubbles: true }) as unknown as Event);
    }
    expect(gameKeys).toEqual([]);
    expect(t.net.filter((n) => n === 'usekey')).toHaveLength(1);
    t.doc.body.dispatchEvent(new t.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }) as unknown as Event);
    expect(gameKeys).toEqual(['Enter']);
  });
});

describe('daily gift prompt', () => {
  it.each([
    ['ready and closed', {}, '', false, 'Daily gift'],
    ['claimed today', { daily: { last: '2026-12-15', step: 1, total: 1 } }, '', false, null],
    ['in diagnostic mode', {}, '?debug', false, null],
    ['with another panel open', {}, '', true, 'Shop'],
  ])('%s', (_name, record, search, shopOpen, heading) => {
    const t = start({ stored: stored(record), search });
    t.init();
    if (shopOpen) {
      t.doc.body.insertAdjacentHTML('beforeend', '<button id="k" data-zq="shop"></button>');
      t.click('#k');
    }
    t.services.autoDaily();
    expect(t.root().querySelector('h2')?.textContent ?? null).toBe(heading);
  });

  it('a store key ending in ".debug" counts as diagnostic mode', () => {
    const t = start({ stored: { 'zaqora.debug': '1' } });
    t.init();
    t.services.autoDaily();
    expect(t.root().className).toBe('zq-hidden');
  });
});

describe('season points and results cards', () => {
  it('points that bring a reward in reach announce it once', () => {
    const t = start({ stored: stored({ seasons: { 'winter-2026': { pts: 40, free: [0, 1], prem: [1] } } }) });
    t.init();
    t.services.points(5);
    t.services.points(5);
    expect(t.toasts()).toEqual(['Winter reward ready! Open the season to claim it.']);
    expect(t.wallet().seasons['winter-2026'].pts).toBe(50);
  });

  it('hands a new results card to the additions, and share buttons come from the network half', async () => {
    const t = start();
    t.init();
    expect(t.services.shareHtml('x')).toBe('<button class="zq-share">x</button>');
    t.doc.body.insertAdjacentHTML('beforeend', '<div class="m3-card results"><h2>Level 2 complete!</h2></div>');
    await new Promise((r) => setTimeout(r, 0));
    await t.win.happyDOM.waitUntilComplete();
    expect(t.net).toContain('results');
    expect(t.doc.querySelector('.results')?.getAttribute('data-zq-more')).toBe('1');
  });
});
