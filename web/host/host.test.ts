// @vitest-environment happy-dom
// The play flow with a scripted play view: when levels are decided, what is booked and written,
// which cards show, and that timers of a level the player has left do nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dailyLevel, type Goal, type LevelRecord } from '../rules';
import { GAME_CONFIG } from './config';
import { GAME_MODULE } from './game-module';
import { startHost } from './host';
import type { Host, HostSound } from './host';
import type { PlayHooks, PlayView, SaveRecord, Services, ServicesInit } from './types';

class ScriptedView implements PlayView {
  moves: number;
  score = 0;
  goals: Goal[];
  stars = 0;
  boostOn = '';
  falling = false;
  words: string[] = [];
  constructor(
    readonly level: LevelRecord,
    readonly hooks: PlayHooks,
  ) {
    this.moves = level.moves;
    this.goals = level.goals.map((g) => ({ ...g }));
  }
  get won() {
    return this.goals.every((g) => g.have >= g.need);
  }
  layouts: number[][] = [];
  layout(...args: number[]) {
    this.layouts.push(args);
  }
  frame() {}
  pointer() {}
  boost(id: string) {
    this.boostOn = this.boostOn === id ? '' : id;
    return this.boostOn ? ('armed' as const) : ('off' as const);
  }
  busy() {
    return this.falling;
  }
  bonus(done: (points: number) => void) {
    const points = this.moves * 150;
    this.score += points;
    this.moves = 0;
    setTimeout(() => done(points), points > 0 ? 900 : 200);
  }
  word(text: string) {
    this.words.push(text);
  }
  /** A shot lands: shots, score and goal progress as given, then the host hears of it. */
  land(opts: { have?: number; score?: number; stars?: number; falling?: boolean }) {
    this.moves -= 1;
    if (opts.have !== undefined) this.goals[0].have = opts.have;
    this.score += opts.score ?? 0;
    this.stars = opts.stars ?? this.stars;
    this.falling = opts.falling ?? false;
    this.hooks.changed();
  }
  /** The last shot goes without meeting the goal. */
  runOut() {
    this.moves = 1;
    this.land({});
  }
}

interface Rig {
  host: Host;
  view: () => ScriptedView;
  stored: () => SaveRecord | null;
  /** How often the save was written. */
  writes: () => number;
  /** Everything in the store. */
  all: () => Record<string, string>;
  sounds: string[];
  points: number[];
  shares: string[];
  /** Everything in the store, as stored. */
  store: Map<string, string>;
  /** The init record the host gave the services. */
  init: () => ServicesInit;
}

let views: ScriptedView[];

function rig(
  save?: Partial<SaveRecord>,
  today = new Date(2025, 5, 10, 12),
  insets?: () => { top: number; bottom: number },
): Rig {
  document.body.innerHTML =
    '<div id="splash"></div><canvas id="game"></canvas><div id="hud"></div><div id="ui" class="hidden"></div>';
  const store = new Map<string, string>();
  let writes = 0;
  if (save) store.set('zaqpop.save.v1', JSON.stringify(save));
  // The first-play controls card has been seen in every look: these tests are about the level.
  store.set('zaqpop.controls', JSON.stringify(GAME_CONFIG.variants.map((v) => v.id)));
  const sounds: string[] = [];
  const sound: HostSound = {
    unlock() {},
    setSound: (on) => sounds.push(`sound ${on}`),
    setMusic: (on) => sounds.push(`music ${on}`),
    play: (name, n) => sounds.push(n === undefined ? name : `${name} ${n}`),
    startMusic: () => sounds.push('startMusic'),
    stopMusic: () => sounds.push('stopMusic'),
  };
  const points: number[] = [];
  const shares: string[] = [];
  let init: ServicesInit | null = null;
  const services: Services = {
    init(record) {
      init = record;
    },
    menuHtml: () => '',
    points: (n) => points.push(n),
    shareHtml: (text) => {
      shares.push(text);
      return '<button class="share"></button>';
    },
    autoDaily() {},
  };
  views = [];
  const module = {
    ...GAME_MODULE,
    start: (level: LevelRecord, hooks: PlayHooks) => {
      const v = new ScriptedView(level, hooks);
      views.push(v);
      return v;
    },
  };
  const host = startHost({
    config: GAME_CONFIG,
    module,
    sound,
    services,
    version: '0.3.2',
    store: {
      getItem: (k) => store.get(k) ?? null,
      setItem: (k, v) => {
        if (k === 'zaqpop.save.v1') writes++;
        store.set(k, v);
      },
    },
    today: () => today,
    insets,
  });
  sounds.length = 0;
  return {
    host,
    view: () => views[views.length - 1],
    stored: () => {
      const text = store.get('zaqpop.save.v1');
      return text ? JSON.parse(text) : null;
    },
    writes: () => writes,
    all: () => Object.fromEntries(store),
    sounds,
    points,
    shares,
    store,
    init: () => init!,
  };
}

const card = () => document.querySelector('#ui .m3-card');
const heading = () => document.querySelector('#ui .m3-card h2')?.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  window.requestAnimationFrame = () => 0;
  // No server stands behind this document: the pictures the host asks for are simply missing,
  // rather than tried on a loopback port that may belong to something else.
  const dom = (window as unknown as { happyDOM: { settings: { fetch: { interceptor: unknown } } } }).happyDOM;
  dom.settings.fetch.interceptor = { beforeAsyncRequest: async () => new Response(null, { status: 404 }) };
});
afterEach(() => {
  vi.useRealTimers();
});

describe('deciding a level', () => {
  it('waits for falling bubbles, then cheers, adds the bonus and books the win', () => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    expect(r.sounds).toEqual(['startMusic', 'start']);
    const view = r.view();
    view.land({ have: 53, score: 2000, stars: 2, falling: true });
    vi.advanceTimersByTime(300);
    expect(view.words).toEqual([]);
    view.falling = false;
    vi.advanceTimersByTime(150);
    expect(view.words).toEqual(['Bubble rush!']);
    expect(r.stored()).toBeNull();

    vi.advanceTimersByTime(700 + 900);
    expect(card()?.className).toBe('m3-card results win');
    expect(heading()).toBe('Level 1 complete!');
    expect(document.querySelector('.big-score')?.textContent).toBe((2000 + 25 * 150).toLocaleString());
    expect(r.stored()).toMatchObject({ top: 2, stars: '2', best: { '1': 5750 }, games: 1 });
    expect(r.points).toEqual([4]);
    expect(r.shares).toEqual([]);

    r.sounds.length = 0;
    vi.advanceTimersByTime(1000);
    expect(r.sounds).toEqual(['star 0', 'star 1']);
  });

  it('rewards a first win of level 10 with both boosters and says so', () => {
    const r = rig({ top: 10 });
    r.host.flow.startLevel(10, false);
    r.view().moves = 1;
    r.view().land({ have: 999, score: 9000, stars: 3 });
    expect(r.view().words).toEqual(['Level complete!']);
    vi.advanceTimersByTime(700 + 200);
    expect(document.querySelector('#ui .m3-sub')?.textContent).toBe('Reward: +1 💣 +1 🌈');
    expect(r.stored()).toMatchObject({ top: 11, boost: { bomb: 4, rainbow: 3 } });
    expect(r.points).toEqual([5]);
    expect(r.shares).toEqual(['3 stars on zaqpop level 10! Can you do it?']);
  });

  it('shows the loss 500 ms after the last shot and writes nothing', () => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    r.view().land({ have: 20 });
    r.view().runOut();
    vi.advanceTimersByTime(499);
    expect(card()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(card()?.className).toBe('m3-card results lose');
    expect(heading()).toBe('Out of shots');
    expect(document.querySelector('#ui .m3-goal b')?.textContent).toBe('33');
    expect(r.sounds.slice(-2)).toEqual(['lose', 'stopMusic']);
    expect(r.stored()).toBeNull();
  });

  it.each([
    ['going back to the map', (h: Host) => h.flow.backToMap()],
    ['starting again', (h: Host) => h.flow.retry()],
  ])('forgets a decided loss after %s', (_what, leave) => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    r.view().runOut();
    leave(r.host);
    vi.advanceTimersByTime(2000);
    expect(document.querySelector('.results')).toBeNull();
  });

  it('drops a busy re-check once the player has left the level', () => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    const first = r.view();
    first.land({ have: 53, falling: true });
    r.host.flow.retry();
    first.falling = false;
    vi.advanceTimersByTime(5000);
    expect(first.words).toEqual([]);
    expect(r.stored()).toBeNull();
    expect(r.host.state.ended).toBe(false);
  });

  it('ignores a landing reported by a view that is no longer in play', () => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    const first = r.view();
    r.host.flow.retry();
    first.land({ have: 53 });
    vi.advanceTimersByTime(5000);
    expect(card()).toBeNull();
    expect(r.stored()).toBeNull();
  });
});

describe('leaving in the moment between a win and its card', () => {
  it.each([
    ['going back to the map', (h: Host) => h.flow.backToMap(), 'map', 'Play level 2'],
    ['starting again', (h: Host) => h.flow.retry(), 'play', undefined],
  ])('books the win but shows no card and keeps the music after %s', (_what, leave, mode, play) => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    r.view().land({ have: 53, score: 2000, stars: 2 });
    r.host.flow.pauseCard();
    vi.advanceTimersByTime(400);
    leave(r.host);
    r.sounds.length = 0;
    vi.advanceTimersByTime(3000);
    expect(r.stored()).toMatchObject({ top: 2, stars: '2' });
    expect(r.points).toEqual([4]);
    expect(card()).toBeNull();
    expect(r.sounds).toEqual([]);
    expect(r.host.state.mode).toBe(mode);
    expect(document.querySelector('#hud [data-a=play]')?.textContent).toBe(play);
  });

  it('"Keep playing" on the pause card goes back to the level, whose card then follows', () => {
    const r = rig();
    r.host.flow.startLevel(1, false);
    r.view().land({ have: 53, score: 2000, stars: 2 });
    r.host.flow.pauseCard();
    r.host.flow.close();
    expect(r.host.state.mode).toBe('play');
    expect(card()).toBeNull();
    vi.advanceTimersByTime(700 + 900);
    expect(heading()).toBe('Level 1 complete!');
    r.host.flow.close();
    expect(r.host.state.mode).toBe('map');
  });
});

describe('the bands kept free around the board', () => {
  it('widen by the safe-area insets, read again at every resize', () => {
    let insets = { top: 0, bottom: 0 };
    const r = rig(undefined, undefined, () => insets);
    r.host.flow.startLevel(1, false);
    insets = { top: 47, bottom: 34 };
    window.dispatchEvent(new Event('resize'));
    expect(r.view().layouts.map((args) => args.slice(3))).toEqual([
      [134, 84],
      [181, 118],
    ]);
  });

  it('are read from the style sheet\'s --safe-t and --safe-b', () => {
    document.documentElement.style.setProperty('--safe-t', '40px');
    document.documentElement.style.setProperty('--safe-b', '20px');
    const r = rig();
    r.host.flow.startLevel(1, false);
    document.documentElement.style.removeProperty('--safe-t');
    document.documentElement.style.removeProperty('--safe-b');
    expect(r.view().layouts[0].slice(3)).toEqual([174, 104]);
  });
});

describe('the daily level', () => {
  it('extends the streak from yesterday, gives 5 points and offers to play again', () => {
    const r = rig({ daily: { last: '2025-06-09', streak: 4, best: 0, bestDay: '' } });
    r.host.flow.startLevel(0, true);
    r.view().land({ have: 999, score: 1234, stars: 1 });
    vi.advanceTimersByTime(700 + 900);
    expect(heading()).toBe('Daily level done!');
    expect([...document.querySelectorAll('#ui button')].map((b) => b.getAttribute('data-a'))).toEqual([
      'close',
      null,
      'godaily',
    ]);
    expect(r.stored()?.daily).toMatchObject({ last: '2025-06-10', streak: 5, bestDay: '2025-06-10' });
    expect(r.stored()?.top).toBe(1);
    expect(r.points).toEqual([5]);
    expect(r.shares[0]).toMatch(/^I scored [\d,.\s]+ on today's zaqpop daily level\. Same level for you\. Can you beat me\?$/);

    r.host.flow.close();
    const daily = document.querySelector('#hud [data-a=daily]');
    expect(daily?.className).toBe('m3-btn blue done');
    expect(daily?.textContent).toBe('Daily · 5🔥');
  });
});

describe('boosters', () => {
  it('arms only with a count and a settled board, and spends one when the shot leaves', () => {
    const r = rig({ boost: { bomb: 0, rainbow: 2 } });
    r.host.flow.startLevel(1, false);
    const view = r.view();
    r.host.flow.boost('bomb');
    expect(view.boostOn).toBe('');
    view.falling = true;
    r.host.flow.boost('rainbow');
    expect(view.boostOn).toBe('');
    view.falling = false;
    r.host.flow.boost('rainbow');
    expect(view.boostOn).toBe('rainbow');
    expect(document.querySelector('#hud .m3-bst.on')?.getAttribute('data-b')).toBe('rainbow');
    expect(r.writes()).toBe(0);

    view.hooks.boostUsed('rainbow');
    expect(r.stored()?.boost).toEqual({ bomb: 0, rainbow: 1 });
    expect(document.querySelector('#hud .m3-bst[data-b=bomb]')?.hasAttribute('disabled')).toBe(true);
  });
});

describe('settings', () => {
  it('writes a switch at once and stops the tune when music goes off', () => {
    const r = rig();
    r.host.flow.settingsCard();
    r.host.flow.toggle('music');
    expect(r.stored()?.settings).toEqual({ sound: true, music: false });
    expect(r.sounds).toEqual(['sound true', 'music false', 'stopMusic']);
    expect(document.querySelector('#ui .toggle[data-k=music]')?.className).toBe('toggle');
    r.host.flow.toggle('games');
    expect(r.stored()?.settings).toEqual({ sound: true, music: false });
  });
});

describe('practice of a past day', () => {
  const saved: Partial<SaveRecord> = {
    top: 5,
    boost: { bomb: 1, rainbow: 2 },
    daily: { last: '2025-06-08', streak: 3, best: 900, bestDay: '2025-06-08' },
    games: 7,
  };
  const texts = () => [...document.querySelectorAll('#ui .m3-sub')].map((e) => e.textContent);

  it("plays that day's daily level, earns nothing and keeps only its best", () => {
    const r = rig(saved);
    r.store.set('zaqora.daily.zaqpop', '[]');
    const before = new Map(r.store);
    r.init().practice('2025-06-04', 'bubble');
    expect(heading()).toBe('Practice');
    expect(texts()).toContain('Daily level of Wed, Jun 4');
    expect(texts()).toContain('Practice: no rewards, no streak, no board entry');
    document.querySelector<HTMLElement>('#ui [data-a=gopractice]')!.click();
    const view = r.view();
    expect(view.level).toEqual(dailyLevel('2025-06-04', GAME_CONFIG.audience, GAME_CONFIG.game));
    expect(r.host.state).toMatchObject({ mode: 'play', daily: false, practice: '2025-06-04' });

    // A booster is used as in the daily, but comes from a copy of the stock: nothing is spent.
    r.host.flow.boost('bomb');
    view.hooks.boostUsed('bomb');
    expect(document.querySelector('#hud .m3-bst[data-b=bomb]')?.hasAttribute('disabled')).toBe(true);
    view.land({ have: 999, score: 1234, stars: 2 });
    vi.advanceTimersByTime(700 + 900);
    expect(heading()).toBe('Practice done!');
    expect(card()?.className).toBe('m3-card results win practice');
    expect(texts()).toEqual(['Practice: no rewards, no streak, no board entry', 'New practice best!']);
    expect(r.points).toEqual([]);
    expect(r.shares).toEqual([]);
    expect(r.writes()).toBe(0);
    const best = view.score;
    const after = new Map(r.store);
    expect(JSON.parse(after.get('zaqora.practice.zaqpop')!)).toEqual({ v: 1, best: { '2025-06-04/bubble': best } });
    after.delete('zaqora.practice.zaqpop');
    expect(after).toEqual(before);

    // "Play again" is the same practice, with the whole stock again; a lower score keeps the best.
    document.querySelector<HTMLElement>('#ui [data-a=retry]')!.click();
    expect(r.view()).not.toBe(view);
    expect(r.view().level).toEqual(view.level);
    expect(document.querySelector('#hud .m3-bst[data-b=bomb]')?.hasAttribute('disabled')).toBe(false);
    r.view().land({ have: 1, score: 50 });
    r.view().runOut();
    vi.advanceTimersByTime(500);
    expect(card()?.className).toBe('m3-card results lose practice');
    expect(texts()).toContain(`Your practice best: ${best.toLocaleString()}`);
    document.querySelector<HTMLElement>('#ui [data-a=close]')!.click();
    expect(r.host.state).toMatchObject({ mode: 'map', practice: null });
    expect(r.writes()).toBe(0);
    // The map's daily button still shows the real streak.
    expect(document.querySelector('#hud [data-a=daily]')?.textContent).toBe('Daily · 3🔥');
    // Practice was no game: the next write of the Save record has the count and stock as they were.
    r.host.flow.toggle('symbols');
    expect(r.stored()).toMatchObject({ games: 7, boost: { bomb: 1, rainbow: 2 }, daily: saved.daily });
  });

  it.each([
    ['today', '2025-06-10', 'bubble'],
    ['a day to come', '2025-06-11', 'bubble'],
    ['more than a month back', '2025-05-01', 'bubble'],
    ['no day at all', '06/09/2025', 'bubble'],
    ['another look', '2025-06-09', 'orb'],
  ])('offers no practice of %s', (_what, day, look) => {
    const r = rig(saved);
    r.init().practice(day, look);
    expect(card()).toBeNull();
    expect(r.host.state.practice).toBeNull();
  });
});

describe('watching a run', () => {
  const run = {
    day: '2025-06-09',
    look: 'orb',
    rank: 3,
    name: 'Ada',
    score: 4321,
    won: true,
    stars: 2,
    shots: [
      { dx: 0.6, dy: -0.8, swaps: 1, boost: '' },
      { dx: -0.6, dy: -0.8, swaps: 0, boost: 'bomb' },
    ],
  };

  /** A scripted view that replays: a skip lands every shot it is given and meets the goal. */
  function replaying(v: ScriptedView) {
    const skipped: unknown[] = [];
    Object.assign(v, {
      prepareShot() {},
      fireRecorded: () => true,
      skipRecorded(shots: { boost: string }[]) {
        skipped.push(...shots);
        for (const shot of shots) if (shot.boost) v.hooks.boostUsed(shot.boost);
        v.land({ have: v.goals[0].need, score: 1000, stars: 2 });
        return true;
      },
    });
    return skipped;
  }

  it("plays the run's day level of its look, ends with its score and stars, and stores, books and sends nothing", () => {
    const r = rig({ top: 12, boost: { bomb: 1, rainbow: 0 } });
    const before = r.all();
    r.host.watch(run);
    const v = r.view();
    const skipped = replaying(v);
    expect(r.host.state.mode).toBe('play');
    const orb = GAME_CONFIG.variants.find((l) => l.id === 'orb')!;
    expect(v.level).toEqual(dailyLevel(run.day, orb.audience, 'zaqpop'));
    expect(v.hooks.colors).toEqual(orb.colors);
    expect(document.querySelector('#m3-watch .m3-wtitle')?.textContent).toBe('Watching Ada — 4,321');

    (document.querySelector('#m3-watch [data-w=skip]') as HTMLElement).click();
    vi.advanceTimersByTime(5000);
    expect(skipped).toHaveLength(2);
    expect(document.querySelector('#m3-watch')?.getAttribute('data-state')).toBe('end');
    expect(document.querySelector('#m3-watch .m3-wend b')?.textContent).toBe(v.score.toLocaleString());
    expect(r.sounds).toContain('win');
    // No results card, no season points, no booster spent, nothing written.
    expect(document.querySelector('#ui')?.className).toBe('hidden');
    expect(r.points).toEqual([]);
    expect(r.writes()).toBe(0);
    expect(r.all()).toEqual(before);

    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(r.host.state.mode).toBe('map');
    expect(document.querySelector('#m3-watch')).toBeNull();
    expect(r.all()).toEqual(before);
  });

  it('takes no pointer or key input into the view; a new level ends the watch, and is not ended by one', () => {
    const r = rig();
    r.host.watch(run);
    const v = r.view();
    replaying(v);
    const pressed: string[] = [];
    Object.assign(v, { pointer: () => pressed.push('pointer'), shoot: () => pressed.push('shoot') });
    const canvas = document.getElementById('game') as HTMLElement;
    for (const type of ['pointerdown', 'pointermove', 'pointerup']) canvas.dispatchEvent(new PointerEvent(type, { clientX: 500, clientY: 300 }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
    expect(pressed).toEqual([]);
    expect(document.querySelector('#m3-watch [data-w=pause]')?.textContent).toBe('Resume');
    r.host.flow.startLevel(1, false);
    expect(document.querySelector('#m3-watch')).toBeNull();
    expect(r.view()).not.toBe(v);
    // A run that arrives in the middle of a level of the player's own leaves that level be.
    const playing = r.view();
    r.host.watch(run);
    expect(document.querySelector('#m3-watch')).toBeNull();
    expect(r.view()).toBe(playing);
  });
});
