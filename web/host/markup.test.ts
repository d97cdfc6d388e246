// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { dispatchClick } from './actions';
import type { Flow } from './actions';
import { looksCardHtml, startCardHtml, winCardHtml } from './cards';
import { goalHint } from './game-texts';
import { applyBarVars, mapHudHtml, playHudHtml, scoreBar } from './hud';

const dom = (html: string) => {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
};

describe('the map display', () => {
  const base = { title: 'zaqpop', subtitle: 'Bubble Shooter', lookName: 'Gems', totalStars: 12345, top: 7, dailyDone: false, streak: 0, menu: '' };

  it('groups the star total and escapes configuration texts', () => {
    const root = dom(mapHudHtml({ ...base, title: 'a<b>&"c"', lookName: '<i>x</i>' }));
    expect(root.querySelector('.m3-title b')?.textContent).toBe('a<b>&"c"');
    expect(root.querySelector('.m3-var-btn')?.textContent).toBe('🎨 <i>x</i>');
    expect(root.querySelector('.m3-pill:not(.m3-var-btn)')?.textContent).toBe('12,345');
    expect(root.querySelector('[data-a=play]')?.textContent).toBe('Play level 7');
  });

  it('marks the daily button done and shows the streak', () => {
    const daily = dom(mapHudHtml({ ...base, dailyDone: true, streak: 5 })).querySelector('[data-a=daily]');
    expect(daily?.className).toBe('m3-btn blue done');
    expect(daily?.textContent).toBe('Daily · 5🔥');
    expect(dom(mapHudHtml(base)).querySelector('[data-a=daily]')?.textContent).toBe('Daily');
  });
});

describe('the play display', () => {
  const hud = {
    moves: 3,
    moveWord: 'shots',
    goals: [
      { icon: '<i class="m3-gi m3-gi-ice"></i>', have: 50, need: 53 },
      { icon: '<i class="m3-gi m3-gi-score"></i>', have: 2, need: 2 },
    ],
    score: 2970,
    thresholds: [1700, 2700, 3900],
    boosters: [
      { id: 'bomb', icon: '💣', count: 0, armed: false },
      { id: 'rainbow', icon: '🌈', count: 2, armed: true },
    ],
  };

  it('scales the bar to 1.1 × the third threshold', () => {
    const bar = scoreBar(2970, [1700, 2700, 3900]);
    expect(bar.fill).toBeCloseTo((2970 / 4290) * 100, 9);
    expect(bar.ticks[2]).toBeCloseTo(100 / 1.1, 9);
    expect(scoreBar(99999, [1, 2, 3]).fill).toBe(100);
  });

  it('shows goals left, lit ticks and booster states', () => {
    const root = dom(playHudHtml(hud));
    expect(root.querySelector('.m3-moves b')?.textContent).toBe('3');
    expect([...root.querySelectorAll('.m3-goal')].map((g) => [g.className, g.textContent])).toEqual([
      ['m3-goal', '3'],
      ['m3-goal done', '✓'],
    ]);
    expect([...root.querySelectorAll('.m3-tick')].map((t) => t.className)).toEqual(['m3-tick on', 'm3-tick on', 'm3-tick']);
    expect(root.querySelector('[style]')).toBeNull();
    applyBarVars(root);
    expect((root.querySelector('.m3-fill') as HTMLElement).style.getPropertyValue('--p')).toBe('69.23%');
    expect([...root.querySelectorAll<HTMLElement>('.m3-tick')].map((t) => t.style.getPropertyValue('--x'))).toEqual([
      '39.63%',
      '62.94%',
      '90.91%',
    ]);
    const [bomb, rainbow] = [...root.querySelectorAll<HTMLButtonElement>('.m3-bst')];
    expect([bomb.disabled, bomb.className, rainbow.disabled, rainbow.className]).toEqual([true, 'm3-bst', false, 'm3-bst on']);
    expect(root.querySelector('.m3-score > b')?.textContent).toBe('2,970');
  });
});

describe('cards', () => {
  it('tags every tenth level Hard and leaves the daily level without stars', () => {
    const goal = { icon: '', text: 'Pop 53 bubbles' };
    const hard = dom(startCardHtml({ n: 20, daily: false, goals: [goal], shots: 26, moveWord: 'shots', stars: 2 }));
    expect(hard.querySelector('h2')?.innerHTML).toBe('Level 20 <em>Hard</em>');
    expect(hard.querySelectorAll('.m3-stars.big .m3-star.on')).toHaveLength(2);
    expect(hard.querySelector('[data-a=go]')?.getAttribute('data-n')).toBe('20');
    const daily = dom(startCardHtml({ n: 0, daily: true, goals: [goal], shots: 30, moveWord: 'shots', stars: 0 }));
    expect(daily.querySelector('h2')?.textContent).toBe('Daily level');
    expect(daily.querySelector('.m3-stars')).toBeNull();
    expect(daily.querySelector('.m3-sub')?.textContent).toBe('30 shots · same for everyone today');
    expect(daily.querySelector('[data-a=godaily]')).not.toBeNull();
  });

  it('says under a star goal how a star is freed, and adds nothing to other goals', () => {
    const star = { kind: 'star' as const, need: 5, have: 0, color: 0 };
    const clear = { kind: 'clear' as const, need: 53, have: 0, color: 0 };
    expect(goalHint(clear)).toBe('');
    const hint = goalHint(star);
    const card = dom(startCardHtml({ n: 0, daily: true, goals: [{ icon: '', text: 'Free 5 stars' }], shots: 30, moveWord: 'shots', stars: 0, hint }));
    expect(card.querySelector('.m3-hint')?.textContent).toBe('Stars are freed when their bubble pops or falls.');
    const plain = dom(startCardHtml({ n: 3, daily: false, goals: [{ icon: '', text: 'Pop 53 bubbles' }], shots: 30, moveWord: 'shots', stars: 0, hint: goalHint(clear) }));
    expect(plain.querySelector('.m3-hint')).toBeNull();
  });

  it('words the win card by level kind', () => {
    const win = dom(winCardHtml({ n: 10, daily: false, stars: 2, score: 12345, reward: 'Reward: +1 💣 +1 🌈', share: '' }));
    expect(win.querySelector('.m3-card')?.className).toBe('m3-card results win');
    expect(win.querySelector('.big-score')?.textContent).toBe('12,345');
    expect(win.querySelector('.m3-sub')?.textContent).toBe('Reward: +1 💣 +1 🌈');
    expect([...win.querySelectorAll('button')].map((b) => b.getAttribute('data-a'))).toEqual(['next', 'retry']);
    const daily = dom(winCardHtml({ n: 0, daily: true, stars: 1, score: 10, reward: '', share: '' }));
    expect(daily.querySelector('h2')?.textContent).toBe('Daily level done!');
    expect(daily.querySelector('.m3-sub')).toBeNull();
    expect([...daily.querySelectorAll('button')].map((b) => b.getAttribute('data-a'))).toEqual(['close', 'godaily']);
  });

  it('lists the looks with their labels', () => {
    const looks = dom(
      looksCardHtml(
        [
          { id: 'bubble', name: 'Gems', label: 'Normal', kids: false },
          { id: 'pop', name: 'Animals', label: 'Easy', kids: true },
        ],
        'pop',
      ),
    );
    expect([...looks.querySelectorAll('.m3-var')].map((v) => [v.className, v.textContent])).toEqual([
      ['m3-var', 'GemsNormal'],
      ['m3-var on', 'AnimalsEasy · for kids'],
    ]);
    expect(looks.querySelector('.m3-var.on img')?.getAttribute('src')).toBe('./art/pop/t0.webp');
  });
});

describe('the click dispatch', () => {
  const calls: string[] = [];
  const flow = new Proxy({} as Flow, {
    get: (_t, name: string) => (...args: unknown[]) => {
      calls.push(`${name}(${args.join(',')})`);
      return 4;
    },
  });

  it.each([
    ['<button data-a="play"><span id="t">x</span></button>', ['before', 'top()', 'startCard(4,false)']],
    ['<button data-a="go" data-n="12"><span id="t">x</span></button>', ['before', 'startLevel(12,false)']],
    ['<button data-a="boost" data-b="bomb" disabled><span id="t">x</span></button>', []],
    ['<div data-a="toString"><span id="t">x</span></div>', []],
    ['<div><span id="t">x</span></div>', []],
  ])('%s', (html, expected) => {
    calls.length = 0;
    const root = dom(html);
    dispatchClick(root.querySelector('#t'), flow, () => calls.push('before'));
    expect(calls).toEqual(expected);
  });
});
