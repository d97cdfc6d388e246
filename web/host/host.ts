// The level host's running frame: start-up, the switch between the world map and a level in
// play, the heads-up displays and cards, deciding wins and losses, progress, input routing and
// the frame loop. It knows nothing of bubbles beyond the Game module and the Play hooks.
import { dailyLevel, selectLevel } from '../rules';
import type { Goal, LevelRecord } from '../rules';
import { dispatchClick } from './actions';
import type { Flow } from './actions';
import { BUTTON_FACES, loadProps, lookArtElement, makePictures, scenePath, setButtonFaces } from './art';
import {
  controlsCardHtml,
  howCardHtml,
  loseCardHtml,
  looksCardHtml,
  pauseCardHtml,
  settingsCardHtml,
  startCardHtml,
  winCardHtml,
} from './cards';
import type { CardGoal } from './cards';
import { AUDIENCE_LABELS, currentLook, lookById, resolveLook, saveKey, variantKey } from './config';
import { isDiagnostic, splashTimes } from './diagnostic';
import { takeControlsCard, touchFirst } from './first-play';
import { snapshot } from './snapshot';
import { SHADE_TINT } from './soft';
import { Still } from './still';
import type { StillSurface } from './still';
import { FocusKeeper } from './focus';
import { groupDigits } from './format';
import { applyBarVars, mapHudHtml, playHudHtml } from './hud';
import { Keyboard, cycleFocus } from './keyboard';
import { KEYS_LINE } from './keys-text';
import { makeLook } from './look';
import { WorldMap } from './map';
import { starsOf } from './map-geometry';
import { registerOfflineWorker } from './offline';
import { routePointer, wheelPixels } from './pointer';
import type { PointerKind, PointerTarget } from './pointer';
import { recordLevelWin, rewardLine, totalStars } from './rewards';
import { loadSave, writeSave } from './save';
import { exposeProbe, makeProbe } from './probe';
import { practisable, practiceBest, recordPractice } from './practice';
import { practiceLoseCardHtml, practiceStartCardHtml, practiceWinCardHtml } from './practice-cards';
import { pageStore, writeText } from './storage';
import type { KeyValueStore } from './storage';
import { dayKey, recordDailyWin } from './streak';
import type { GameConfig, GameModule, LookRecord, PlayHooks, PlayView, ResolvedConfig, Services, WatchedRun } from './types';
import {
  changeSpeed,
  clearWatchHash,
  shotShown,
  skipWatch,
  linkOf,
  startWatch,
  stepWatch,
  viewSeconds,
  type WatchState,
  type WatchStep,
} from './watch';
import { WatchBar, type BarAction } from './watch-bar';

/** Room kept free above and below the board for the play display. */
export const TOP_RESERVE = 134;
export const BOTTOM_RESERVE = 84;

const RECHECK_MS = 150;
export const LOSS_DELAY_MS = 500;
const WIN_BONUS_DELAY_MS = 700;
const DAILY_OFFER_MS = 1900;
const STAR_SOUND_MS = (i: number) => 250 + 280 * i;

/** The Sound engine as the host uses it. */
export interface HostSound {
  unlock(): void;
  setSound(on: boolean): void;
  setMusic(on: boolean): void;
  play(name: string, n?: number): void;
  startMusic(): void;
  stopMusic(): void;
}

export interface HostDeps {
  config: GameConfig;
  module: GameModule;
  sound: HostSound;
  services: Services;
  version: string;
  win?: Window;
  store?: KeyValueStore;
  /** The calendar clock, for day keys. */
  today?: () => Date;
  /** The window's safe-area insets (a notch, a home bar), in pixels. */
  insets?: () => SafeInsets;
}

export interface SafeInsets {
  top: number;
  bottom: number;
}

/**
 * The safe-area insets as the style sheet sees them (`--safe-t`, `--safe-b`), read from a hidden
 * probe element: script cannot read env() itself.
 */
export function styleInsets(doc: Document): () => SafeInsets {
  let probe: HTMLElement | null = null;
  return () => {
    const view = doc.defaultView;
    if (!view) return { top: 0, bottom: 0 };
    if (!probe) {
      probe = doc.createElement('div');
      probe.setAttribute('aria-hidden', 'true');
      Object.assign(probe.style, {
        position: 'fixed',
        visibility: 'hidden',
        pointerEvents: 'none',
        paddingTop: 'var(--safe-t, 0px)',
        paddingBottom: 'var(--safe-b, 0px)',
      });
      doc.body.appendChild(probe);
    }
    const style = view.getComputedStyle(probe);
    const px = (v: string) => Math.max(0, parseFloat(v) || 0);
    return { top: px(style.paddingTop), bottom: px(style.paddingBottom) };
  };
}

interface State {
  mode: 'map' | 'play';
  /** Level in play or last played; 0 for the daily level. */
  level: number;
  daily: boolean;
  ended: boolean;
  /** The level's results card has been shown (the ended flag is set earlier, at the decision). */
  decided: boolean;
  view: PlayView | null;
  played: LevelRecord | null;
  /** The past day whose daily level is played as practice (or offered on the practice card), or null. */
  practice: string | null;
  /** The play view a busy re-check is scheduled for. */
  recheckFor: PlayView | null;
  W: number;
  H: number;
  ratio: number;
  last: number;
}

export interface Host {
  /** The flow the buttons drive; also handy for a console or a test harness. */
  flow: Flow;
  state: Readonly<State>;
  /** Replays a run of the daily board (the services call it through their init record). */
  watch(run: WatchedRun): void;
}

export function startHost(deps: HostDeps): Host {
  const { config, module, services } = deps;
  const win = deps.win ?? window;
  const doc = win.document;
  const store = deps.store ?? pageStore();
  const diagnostic = isDiagnostic(win.location.search, store);
  // In diagnostic mode every sound asked for is also written down for the tests' probe.
  const heard: string[] = [];
  const played = deps.sound;
  const sound: HostSound = diagnostic
    ? {
        unlock: () => played.unlock(),
        setSound: (on) => played.setSound(on),
        setMusic: (on) => played.setMusic(on),
        play: (name, n) => {
          heard.push(name);
          played.play(name, n);
        },
        startMusic: () => played.startMusic(),
        stopMusic: () => played.stopMusic(),
      }
    : played;
  const today = deps.today ?? (() => new Date());
  const insets = deps.insets ?? styleInsets(doc);
  // The bands kept free above and below the board, widened by the safe area the display moves
  // into, so a notch does not push the score row over the top bubbles.
  const reserves = (): [number, number] => {
    const { top, bottom } = insets();
    // The watch bar takes the booster row's place below the board, and more room when it wraps.
    const bar = watching ? watching.bar.el.getBoundingClientRect().height + 16 : 0;
    return [TOP_RESERVE + top, Math.max(BOTTOM_RESERVE, bar) + bottom];
  };
  const clock = () => win.performance.now();
  const later = (ms: number, run: () => void) => win.setTimeout(run, ms);

  // 2. The look, its progress and its pictures.
  const resolved = resolveLook(store, config);
  const key = saveKey(resolved);
  const save = loadSave(store, key, module);
  const look = makeLook(resolved.board);
  const pictures = makePictures(resolved.variant);
  const scene = pictures.picture(scenePath(resolved.variant));
  const props = loadProps(pictures, resolved.worlds);
  const sparkles = { glow: pictures.picture('./art/fx0.webp'), spark: pictures.picture('./art/fx1.webp') };
  const reducedMotion = () =>
    typeof win.matchMedia === 'function' && win.matchMedia('(prefers-reduced-motion: reduce)').matches;
  setButtonFaces(doc.documentElement, doc.baseURI);
  // The button faces stay held for the whole run: a button drawn again while the service is away
  // still finds its picture instead of asking for it anew.
  for (const [, path] of BUTTON_FACES) pictures.picture(new URL(path, doc.baseURI).href);
  const write = () => writeSave(store, key, save);

  // 3. The sound switches.
  sound.setSound(save.settings.sound);
  sound.setMusic(save.settings.music);

  const canvas = doc.getElementById('game') as HTMLCanvasElement;
  const hud = doc.getElementById('hud') as HTMLElement;
  const ui = doc.getElementById('ui') as HTMLElement;
  // The map and the play view cover every pixel of the canvas themselves, so it is opaque
  // (nothing under it to blend with) and desynchronized: its frames reach the screen without a
  // commit of the whole page, which is most of a frame's main-thread cost where the canvas is
  // drawn in software.
  const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true }) as CanvasRenderingContext2D;

  const state: State = {
    mode: 'map',
    level: 1,
    daily: false,
    ended: false,
    decided: false,
    view: null,
    played: null,
    practice: null,
    recheckFor: null,
    W: 0,
    H: 0,
    ratio: 1,
    last: clock(),
  };
  /** The run being watched, if any (see the watch section below). */
  let watching: Watching | null = null;

  const map = new WorldMap({
    worlds: resolved.worlds,
    seed: resolved.seed,
    props,
    progress: () => save,
    open: (n) => startCard(n, false),
    nope: () => sound.play('nope'),
    // The map display's top bar and the services' menu bar lie over the map's top.
    clearTop: () => {
      if (state.mode !== 'map') return 0;
      let bottom = 0;
      for (const bar of hud.querySelectorAll('.m3-top, .m3-zq')) bottom = Math.max(bottom, bar.getBoundingClientRect().bottom);
      return bottom;
    },
  });

  // The softened still behind the cards, between the game canvas and the display.
  const stillCanvas = doc.createElement('canvas');
  stillCanvas.id = 'm3-still';
  stillCanvas.setAttribute('aria-hidden', 'true');
  canvas.after(stillCanvas);
  const still = new Still(stillCanvas as unknown as StillSurface, () => doc.createElement('canvas') as unknown as StillSurface);
  const shaded = { on: false, dirty: false, at: 0, busy: false, hud: null as HTMLImageElement | null, asked: 0 };
  const STILL_MS = 100;
  function takeStill(): void {
    // With the display in it the still stands for all the shade covers, and takes its darkening.
    still.take(canvas, canvas.width, canvas.height, state.ratio, shaded.hud, shaded.hud ? SHADE_TINT : null);
    shaded.dirty = false;
    shaded.at = clock();
  }
  // The display goes into the still as a picture of itself; until that picture is ready (and
  // whenever the display changes) it shows live, softened by the style sheet.
  function pictureHud(): void {
    const asked = ++shaded.asked;
    shaded.hud = null;
    doc.body.classList.remove('m3-hud-still');
    void snapshot(doc, hud, state.W, state.H).then((img) => {
      if (!img || !shaded.on || asked !== shaded.asked) return;
      shaded.hud = img;
      takeStill();
      doc.body.classList.add('m3-hud-still');
    });
  }
  const HudObserver = (win as unknown as { MutationObserver?: typeof MutationObserver }).MutationObserver;
  const hudWatch = HudObserver
    ? new HudObserver(() => {
        if (shaded.on) pictureHud();
      })
    : null;
  hudWatch?.observe(hud, { childList: true, subtree: true, attributes: true, characterData: true });

  // Cards.
  const cardOpen = () => !ui.classList.contains('hidden');
  function showCard(html: string): void {
    ui.className = 'm3-modal';
    ui.innerHTML = html;
    if (!shaded.on) {
      shaded.on = true;
      shaded.busy = false;
      shaded.hud = null;
      takeStill();
      doc.body.classList.add('m3-shaded');
      pictureHud();
    }
  }
  // Panels are rebuilt whole, so an eased change starts from the old value on the new element.
  function easeFrom(el: HTMLElement | null, apply: () => void): void {
    if (!el) return;
    // Through the style object, never the attribute: a strict style policy drops attributes.
    const final = el.style.cssText;
    const finalClass = el.className;
    apply();
    void el.offsetWidth;
    el.style.cssText = final;
    el.className = finalClass;
  }
  function hideCard(): void {
    ui.className = 'hidden';
    ui.innerHTML = '';
    shaded.on = false;
    shaded.hud = null;
    doc.body.classList.remove('m3-shaded', 'm3-hud-still');
  }

  // Goals as panels show them: the module's icon with bubble pictures of this look.
  const iconHtml = (goal: Goal, variant = resolved.variant) => lookArtElement(module.goalIcon(goal), variant).outerHTML;
  const levelRecord = (n: number, daily: boolean): LevelRecord =>
    daily ? dailyLevel(dayKey(today()), resolved.audience, resolved.game) : selectLevel(n, resolved);

  function renderMap(): void {
    hud.className = 'm3-maphud';
    hud.innerHTML = mapHudHtml({
      title: resolved.title,
      subtitle: resolved.subtitle,
      lookName: currentLook(resolved).name,
      totalStars: totalStars(save.stars),
      top: save.top,
      dailyDone: save.daily.last === dayKey(today()),
      streak: save.daily.streak,
      menu: services.menuHtml(),
    });
  }

  function renderPlay(): void {
    const view = state.view;
    if (!view || !state.played) return;
    const before = hud.querySelector<HTMLElement>('.m3-fill')?.style.getPropertyValue('--p') ?? '';
    hud.className = 'm3-playhud';
    // A watched run shows its own look and the boosters it has still to use, none of them pressable.
    const w = watching && watching.view === view ? watching : null;
    hud.innerHTML = playHudHtml({
      moves: view.moves,
      moveWord: module.moveWord,
      goals: view.goals.map((g) => ({ icon: iconHtml(g, w ? w.kit.resolved.variant : resolved.variant), have: g.have, need: g.need })),
      score: view.score,
      thresholds: state.played.stars,
      boosters: module.boosters.map((b) => ({
        id: b.id,
        icon: b.icon,
        count: w ? w.run.shots.slice(w.state.next).filter((shot) => shot.boost === b.id).length : (boosts()[b.id] ?? 0),
        armed: view.boostOn === b.id,
        locked: w !== null,
      })),
    });
    applyBarVars(hud);
    const fill = hud.querySelector<HTMLElement>('.m3-fill');
    if (before && fill && fill.style.getPropertyValue('--p') !== before) {
      easeFrom(fill, () => fill.style.setProperty('--p', before));
    }
  }

  function startCard(n: number, daily: boolean): void {
    const record = levelRecord(n, daily);
    showCard(
      startCardHtml({
        n,
        daily,
        goals: record.goals.map((g) => ({ icon: iconHtml(g), text: module.goalText(g) })),
        shots: record.moves,
        moveWord: module.moveWord,
        stars: daily ? 0 : starsOf(save.stars, n),
        board: dailyBoardLine(),
        hint: [...new Set(record.goals.map((g) => module.goalHint?.(g) ?? ''))].filter(Boolean).join(' '),
      }),
    );
  }

  // The daily board of the look in play, when the services keep one.
  const dailyBoardLine = () =>
    services.dailyRun ? { look: resolved.variant, best: services.dailyBest?.(resolved.variant) ?? null } : undefined;

  // A finished daily run goes to the board whether or not its card is still up; the card's line
  // says where it ranked once the service answers.
  function sendDailyRun(view: PlayView): void {
    if (!services.dailyRun || !view.run) return;
    const line = services.dailyRun({ day: dayKey(today()), look: resolved.variant, shots: [...view.run] });
    void line.then((text) => {
      const el = ui.querySelector<HTMLElement>('.m3-rank');
      if (el && state.view === view) el.textContent = text;
    });
  }

  // ---- Practice of a past day's daily level ----
  // Practice plays that day's level by the same rules and earns nothing: no stars, points, gems or
  // boosters, no streak, no board entry. It writes nothing but its best score of the day (under
  // its own key): the Save record is left as it is (not even the games count moves), the
  // first-play card is not taken, and boosters come from a copy of the player's stock, so using
  // one spends nothing.
  let practiceStock: Record<string, number> = {};
  const boosts = () => (state.practice !== null && state.mode === 'play' ? practiceStock : save.boost);
  const practiceLevel = (day: string) => dailyLevel(day, resolved.audience, resolved.game);
  function practiceCard(day: string, look: string): void {
    // The button's day and look come from markup: what may be practised is decided here again.
    if (look !== resolved.variant || !practisable(day, dayKey(today()))) return;
    if (state.mode === 'play') backToMap();
    state.practice = day;
    const record = practiceLevel(day);
    showCard(
      practiceStartCardHtml({
        day,
        goals: record.goals.map((g) => ({ icon: iconHtml(g), text: module.goalText(g) })),
        shots: record.moves,
        moveWord: module.moveWord,
        best: practiceBest(store, config.game, day, resolved.variant),
        hint: [...new Set(record.goals.map((g) => module.goalHint?.(g) ?? ''))].filter(Boolean).join(' '),
      }),
    );
  }
  /** Keeps the practice's score as the day's best when it is one, and says what the best is. */
  const practiceEnd = (day: string, score: number) =>
    recordPractice(store, config.game, day, resolved.variant, score, dayKey(today()));

  function startLevel(n: number, daily: boolean, practiceDay: string | null = null): void {
    stopWatching();
    hideCard();
    state.level = daily || practiceDay ? 0 : n;
    state.daily = daily;
    state.practice = practiceDay;
    state.ended = false;
    state.decided = false;
    state.mode = 'play';
    if (practiceDay) practiceStock = { ...save.boost };
    else save.games += 1;
    const record = practiceDay ? practiceLevel(practiceDay) : levelRecord(n, daily);
    state.played = record;
    let view: PlayView | null = null;
    const hooks = levelHooks(currentKit(), () => view !== null && state.view === view, {
      changed: onChanged,
      boostUsed: boosterSpent,
    });
    view = module.start(record, hooks);
    state.view = view;
    view.layout(state.W, state.H, state.ratio, ...reserves());
    renderPlay();
    sound.startMusic();
    sound.play('start');
    // The first level a player starts in a look (level 1, or the daily level before level 1 is
    // beaten): what pops and how to aim and shoot, once.
    const first = daily ? save.top <= 1 : n === 1;
    if (first && !practiceDay && takeControlsCard(store, config.game, resolved.variant)) {
      showCard(controlsCardHtml(touchFirst(win)));
    }
  }

  // The change handler: after every landing, and again every 150 ms while the view is busy.
  function onChanged(): void {
    const view = state.view;
    if (state.ended || !view) return;
    renderPlay();
    if (view.busy()) {
      if (state.recheckFor !== view) {
        state.recheckFor = view;
        later(RECHECK_MS, () => {
          if (state.recheckFor === view) state.recheckFor = null;
          if (state.view === view) onChanged();
        });
      }
      return;
    }
    const practice = state.practice;
    if (view.won) {
      state.ended = true;
      if (practice) practiceWin(view, practice);
      else winSequence(view, state.level, state.daily);
    } else if (view.moves <= 0) {
      state.ended = true;
      later(LOSS_DELAY_MS, () => {
        if (state.view !== view) return;
        if (practice) practiceLoss(view, practice);
        else showLoss(view, state.daily);
      });
    }
  }

  /** A win's sound and its word: a rush of the look's noun while shots are left. */
  function cheerWin(view: PlayView, noun: string): void {
    sound.play('win');
    view.word(view.moves > 0 ? `${noun} rush!` : 'Level complete!', true);
  }

  /** What a lost level's goals still needed, for its card. */
  const goalsLeft = (view: PlayView): CardGoal[] =>
    view.goals
      .filter((g) => g.have < g.need)
      .map((g) => ({ icon: iconHtml(g), text: groupDigits(g.need - g.have) }));

  // The win always completes its bookkeeping, even if the player left; its card, its stars and
  // the end of the music belong to the level only while it is still the one on screen.
  function winSequence(view: PlayView, n: number, daily: boolean): void {
    cheerWin(view, resolved.noun);
    later(WIN_BONUS_DELAY_MS, () =>
      view.bonus(() => {
        const stars = view.stars;
        const score = view.score;
        let reward = '';
        let share = '';
        if (daily) {
          save.daily = recordDailyWin(save.daily, dayKey(today()), score);
          services.points(5);
          share = services.shareHtml(
            `I scored ${groupDigits(score)} on today's ${resolved.title} daily level. Same level for you. Can you beat me?`,
          );
        } else {
          reward = rewardLine(recordLevelWin(save, n, stars, score, module.boosters));
          services.points(2 + stars);
          if (stars === 3) share = services.shareHtml(`3 stars on ${resolved.title} level ${n}! Can you do it?`);
        }
        write();
        if (daily) sendDailyRun(view);
        if (state.view !== view) {
          // Left for the map or another level: the map display shows the new progress.
          if (state.mode === 'map') {
            map.invalidate();
            renderMap();
          }
          return;
        }
        sound.stopMusic();
        state.decided = true;
        showCard(winCardHtml({ n, daily, stars, score, reward, share, board: dailyBoardLine() }));
        for (let i = 0; i < stars; i++) later(STAR_SOUND_MS(i), () => sound.play('star', i));
      }),
    );
  }

  // Nothing is written at a loss.
  function showLoss(view: PlayView, daily: boolean): void {
    sound.play('lose');
    sound.stopMusic();
    state.decided = true;
    const left = goalsLeft(view);
    showCard(loseCardHtml({ daily, moveWord: module.moveWord, left, board: dailyBoardLine() }));
    if (daily) sendDailyRun(view);
  }

  // A practice win: the same sounds, words and bonus, and only the practice best kept.
  function practiceWin(view: PlayView, day: string): void {
    cheerWin(view, resolved.noun);
    later(WIN_BONUS_DELAY_MS, () =>
      view.bonus(() => {
        const stars = view.stars;
        const score = view.score;
        const kept = practiceEnd(day, score);
        if (state.view !== view) return;
        sound.stopMusic();
        state.decided = true;
        showCard(practiceWinCardHtml({ day, score, stars, ...kept }));
        for (let i = 0; i < stars; i++) later(STAR_SOUND_MS(i), () => sound.play('star', i));
      }),
    );
  }

  function practiceLoss(view: PlayView, day: string): void {
    sound.play('lose');
    sound.stopMusic();
    state.decided = true;
    const kept = practiceEnd(day, view.score);
    const left = goalsLeft(view);
    showCard(practiceLoseCardHtml({ day, score: view.score, moveWord: module.moveWord, left, ...kept }));
  }

  function boosterSpent(id: string): void {
    const stock = boosts();
    stock[id] = Math.max(0, (stock[id] ?? 0) - 1);
    if (stock === save.boost) write();
    if (state.view) renderPlay();
  }

  function backToMap(): void {
    stopWatching();
    hideCard();
    state.mode = 'map';
    state.view = null;
    state.practice = null;
    sound.stopMusic();
    map.centreOn(save.top);
    map.invalidate();
    renderMap();
  }

  // ---- Watching a run of the daily board ----
  // The run's day level opens in a play view of the run's look and its shots are fired through
  // the view's own flight, effects, sounds and words. Nothing of it is stored: no save record,
  // no first-play card, no booster spent, no win, no run sent.

  /** What a level of a look needs to be drawn: the current look's own, or another's made for a watch. */
  interface LookKit {
    resolved: ResolvedConfig;
    art: (path: string) => HTMLImageElement;
    scene: HTMLImageElement | null;
    look: LookRecord;
    sparkles: PlayHooks['sparkles'];
  }
  function currentKit(): LookKit {
    return { resolved, art: pictures.art, scene, look: look.record, sparkles };
  }
  function lookKit(id: string): LookKit | null {
    if (id === resolved.variant) return currentKit();
    const other = lookById(id, config);
    if (!other) return null;
    const pics = makePictures(other.variant);
    return {
      resolved: other,
      art: pics.art,
      scene: pics.picture(scenePath(other.variant)),
      look: makeLook(other.board).record,
      sparkles: { glow: pics.picture('./art/fx0.webp'), spark: pics.picture('./art/fx1.webp') },
    };
  }

  /**
   * The play view's hooks for a level drawn in `kit`'s look. A landing or a booster only reaches
   * the host while that view is still the one in play (`current`).
   */
  function levelHooks(
    kit: LookKit,
    current: () => boolean,
    on: { changed: () => void; boostUsed: (id: string) => void },
  ): PlayHooks {
    return {
      changed: () => {
        probe.landed += 1;
        if (current()) on.changed();
      },
      boostUsed: (id) => {
        if (current()) on.boostUsed(id);
      },
      sound: (name, k) => sound.play(name, k),
      colors: kit.resolved.colors,
      art: kit.art,
      bg: kit.resolved.bg,
      look: kit.look,
      scene: kit.scene,
      symbols: () => save.settings.symbols === true,
      sparkles: kit.sparkles,
      effects: () => !reducedMotion() && services.effectsOn?.() !== false,
    };
  }

  interface Watching {
    run: WatchedRun;
    kit: LookKit;
    view: PlayView;
    state: WatchState;
    bar: WatchBar;
    /** The shot whose swaps and booster have been set up on the board, or -1. */
    prepared: number;
    ended: boolean;
  }

  function watchRun(run: WatchedRun): void {
    const kit = lookKit(run.look);
    if (!kit || run.shots.length === 0) return;
    // A run that arrives while the player is in the middle of a level of their own waits for no one:
    // the level is not thrown away for it.
    if (state.mode === 'play' && state.view && !state.ended) return;
    stopWatching();
    hideCard();
    // Decided from the start: the view takes no input and the change handler decides nothing.
    state.mode = 'play';
    state.level = 0;
    state.daily = true;
    state.ended = true;
    state.decided = true;
    state.practice = null;
    const record = dailyLevel(run.day, kit.resolved.audience, kit.resolved.game);
    state.played = record;
    let view: PlayView | null = null;
    const hooks = levelHooks(kit, () => view !== null && state.view === view, {
      changed: renderPlay,
      boostUsed: renderPlay,
    });
    view = module.start(record, hooks);
    state.view = view;
    const started = startWatch(run.shots.length);
    const share = services.shareRunHtml?.(
      `${run.name} scored ${groupDigits(run.score)} on the ${resolved.title} daily level of ${run.day}. Same level for you. Can you beat it?`,
      linkOf(run),
    );
    const bar = new WatchBar(doc, { name: run.name, score: run.score, share: share ?? '' }, barAction);
    watching = { run, kit, view, state: started.state, bar, prepared: -1, ended: false };
    doc.body.classList.add('m3-watching');
    // Laid out once the bar stands, so the board keeps clear of it.
    view.layout(state.W, state.H, state.ratio, ...reserves());
    sound.play('start');
    applyStep(watching, started.step);
    renderPlay();
    focus.update();
  }

  function applyStep(w: Watching, step: WatchStep): void {
    if (step.kind === 'aim') {
      w.view.prepareShot?.(w.run.shots[step.index]);
      w.prepared = step.index;
      w.bar.progress(step.index + 1, w.state.total);
      renderPlay();
    } else if (step.kind === 'fire') {
      if (!w.view.fireRecorded?.(w.run.shots[step.index])) brokenRun(w);
    } else if (step.kind === 'end') {
      endOfRun(w);
    }
  }

  function brokenRun(w: Watching): void {
    skipWatch(w.state);
    w.ended = true;
    w.bar.broken('This run does not play out here as it did on the board.');
  }

  /** The run's last frame: the win's cheer and bonus or the loss, then its score and stars. */
  function endOfRun(w: Watching): void {
    if (w.ended) return;
    w.ended = true;
    const view = w.view;
    const shown = () => {
      if (watching !== w) return;
      renderPlay();
      w.bar.end(view.score, view.stars);
    };
    if (view.won) {
      cheerWin(view, w.kit.resolved.noun);
      later(WIN_BONUS_DELAY_MS / w.state.speed, () => {
        if (watching === w) view.bonus(shown);
      });
    } else {
      sound.play('lose');
      view.word(`Out of ${module.moveWord}`, true);
      shown();
    }
  }

  function barAction(action: BarAction): void {
    const w = watching;
    if (!w) return;
    sound.unlock();
    sound.play('ui');
    if (action === 'close') return closeWatch();
    if (action === 'pause') {
      if (w.state.phase === 'end') return;
      w.state.paused = !w.state.paused;
      w.bar.paused(w.state.paused);
      return;
    }
    if (action === 'skip') return skipToEnd(w);
    const speed = Number(action.slice('speed-'.length));
    if (speed === 1 || speed === 2 || speed === 4) {
      w.state.speed = speed;
      w.bar.speed(speed);
    }
  }

  function skipToEnd(w: Watching): void {
    if (w.ended) return;
    const left = skipWatch(w.state);
    // The shot on show has had its swaps made already.
    const shots = left.map((i) => (i === w.prepared ? { ...w.run.shots[i], swaps: 0 } : w.run.shots[i]));
    w.bar.paused(false);
    if (!(w.view.skipRecorded?.(shots) ?? false)) return brokenRun(w);
    renderPlay();
    endOfRun(w);
  }

  function stopWatching(): void {
    watching?.bar.remove();
    watching = null;
    doc.body.classList.remove('m3-watching');
  }

  /** Close: the map, with the link that opened the run taken out of the address. */
  function closeWatch(): void {
    stopWatching();
    clearWatchHash(win);
    backToMap();
    focus.update();
  }

  /** Space pauses, ← → change the speed, Escape closes, Tab stays in the bar. */
  function watchKey(event: KeyboardEvent, w: Watching): boolean {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    sound.unlock();
    switch (event.key) {
      case ' ':
        if (!event.repeat) barAction('pause');
        return true;
      case 'ArrowLeft':
      case 'ArrowRight': {
        if (w.state.phase === 'end') return true;
        const speed = changeSpeed(w.state, event.key === 'ArrowLeft' ? -1 : 1);
        w.bar.speed(speed);
        return true;
      }
      case 'Escape':
        closeWatch();
        return true;
      case 'Tab':
        cycleFocus(w.bar.el, event.shiftKey, event.target);
        return true;
    }
    return false;
  }

  /** One frame of a watch: the stepping, and the view's clock at the chosen speed. */
  function watchFrame(w: Watching, dt: number): number {
    if (!w.ended) applyStep(w, stepWatch(w.state, dt, w.view.busy()));
    return viewSeconds(w.state, dt);
  }

  const flow: Flow = {
    startCard,
    startLevel: (n, daily) => startLevel(n, daily),
    startPractice: () => {
      if (state.practice) startLevel(0, false, state.practice);
    },
    // In play, closing a card goes back to the level until its results card has been shown,
    // also in the moment between a win and its card.
    close: () => {
      if (state.mode === 'play' && !state.decided) hideCard();
      else backToMap();
    },
    next: () => {
      hideCard();
      state.mode = 'map';
      state.view = null;
      map.invalidate();
      renderMap();
      map.centreOn(save.top);
      startCard(save.top, false);
    },
    retry: () => (state.practice ? startLevel(0, false, state.practice) : startLevel(Math.max(1, state.level), false)),
    pauseCard: () => (watching ? barAction('pause') : showCard(pauseCardHtml(state.daily))),
    backToMap,
    settingsCard,
    howCard: () => showCard(howCardHtml(module.how, KEYS_LINE)),
    looksCard: () =>
      showCard(
        looksCardHtml(
          config.variants.map((v) => ({
            id: v.id,
            name: v.name,
            label: AUDIENCE_LABELS[v.audience],
            kids: v.audience === 'kids',
          })),
          resolved.variant,
        ),
      ),
    toggle: (k) => {
      if (k !== 'sound' && k !== 'music' && k !== 'symbols') return;
      save.settings[k] = save.settings[k] !== true;
      write();
      sound.setSound(save.settings.sound);
      sound.setMusic(save.settings.music);
      if (!save.settings.music) sound.stopMusic();
      settingsCard();
      // The same card again: no second entrance, and the flipped switch slides.
      ui.querySelector('.m3-shade')?.classList.add('still');
      const flipped = ui.querySelector<HTMLElement>(`.toggle[data-k="${k}"]`);
      easeFrom(flipped, () => flipped?.classList.toggle('on'));
    },
    setLook: (id) => {
      writeText(store, variantKey(config), id);
      win.location.reload();
    },
    boost: (id) => {
      const view = state.view;
      if (!view || (boosts()[id] ?? 0) <= 0 || view.busy()) return;
      view.boost(id);
      renderPlay();
    },
    top: () => save.top,
  };

  function settingsCard(): void {
    showCard(
      settingsCardHtml({
        title: resolved.title,
        version: deps.version,
        sound: save.settings.sound,
        music: save.settings.music,
        symbols: save.settings.symbols === true,
      }),
    );
  }

  // 4. Handlers: resize, clicks anywhere, pointer and wheel on the canvas.
  function resize(): void {
    state.W = win.innerWidth;
    state.H = win.innerHeight;
    state.ratio = Math.min(2, win.devicePixelRatio || 1);
    canvas.width = Math.round(state.W * state.ratio);
    canvas.height = Math.round(state.H * state.ratio);
    canvas.style.width = `${state.W}px`;
    canvas.style.height = `${state.H}px`;
    map.resize(state.W, state.H);
    map.invalidate();
    state.view?.layout(state.W, state.H, state.ratio, ...reserves());
    shaded.dirty = true;
    if (shaded.on) pictureHud();
  }
  win.addEventListener('resize', resize);

  doc.addEventListener('click', (event) => {
    dispatchClick(event.target, flow, () => {
      sound.unlock();
      sound.play('ui');
    });
  });

  const pointerTarget: PointerTarget = {
    mode: () => state.mode,
    playable: () => (state.view && !state.ended ? state.view : null),
    cardOpen,
    map,
    unlock: () => sound.unlock(),
  };
  const onPointer = (kind: PointerKind) => (event: PointerEvent) => {
    const capture = routePointer(pointerTarget, kind, event.clientX, event.clientY, clock());
    if (capture) {
      try {
        canvas.setPointerCapture(event.pointerId);
      } catch {
        // A pointer that is already gone cannot be captured; the press still counts.
      }
    }
  };
  canvas.addEventListener('pointerdown', onPointer('down'));
  canvas.addEventListener('pointermove', onPointer('move'));
  canvas.addEventListener('pointerup', onPointer('up'));
  canvas.addEventListener('pointercancel', onPointer('cancel'));
  canvas.addEventListener(
    'wheel',
    (event) => {
      event.preventDefault();
      if (state.mode === 'map') map.wheel(wheelPixels(event.deltaY, event.deltaMode, state.H));
    },
    { passive: false },
  );

  // Keys: the same actions as the pointer and the buttons; focus follows cards and panels.
  const servicesRoot = () => doc.getElementById('zq');
  const focus = new FocusKeeper({
    doc,
    layers: () => [watching?.bar.el ?? null, ui, servicesRoot()].filter((l): l is HTMLElement => l !== null),
    isOpen: (l) => (l === ui ? cardOpen() : l.id === 'm3-watch' ? l.isConnected : l.classList.contains('zq-open')),
  });
  const keyboard = new Keyboard({
    mode: () => state.mode,
    playable: () => (state.view && !state.ended ? state.view : null),
    layer: () => focus.top(),
    closeLayer: () => {
      const top = focus.top();
      if (top && top !== ui) top.querySelector<HTMLElement>('[data-zq=close]')?.click();
      else if (top) {
        sound.unlock();
        sound.play('ui');
        flow.close();
      }
    },
    press: (action, id) => {
      const extra = id ? `[data-b="${id}"]` : '';
      hud.querySelector<HTMLElement>(`[data-a="${action}"]${extra}`)?.click();
    },
    scrollMap: (dy) => map.wheel(-dy),
    home: () => map.centreOn(save.top),
    openCurrent: () => {
      sound.play('ui');
      startCard(save.top, false);
    },
    pageHeight: () => state.H,
    unlock: () => sound.unlock(),
  });
  win.addEventListener(
    'keydown',
    (event) => {
      const w = watching;
      const top = focus.top();
      // While a run is watched, its bar has the keys unless a card or panel lies over it.
      if (w && (top === null || top === w.bar.el)) {
        if (watchKey(event, w)) event.preventDefault();
        return;
      }
      if (keyboard.down(event)) event.preventDefault();
    },
    true,
  );
  win.addEventListener('keyup', (event) => keyboard.up(event), true);
  win.addEventListener('blur', () => keyboard.blur());

  // 5. The player services, which may restyle the look at once.
  services.init({
    game: config.game,
    title: resolved.title,
    version: deps.version,
    slots: ['board', 'sparkle'],
    apply: look.apply,
    onOpen: () => {},
    onClose: () => {
      if (state.mode === 'map') renderMap();
    },
    practice: practiceCard,
    watch: (run) => watchRun(run),
  });

  // Cards and panels take the focus as they open and give it back as they close.
  const Observer = (win as unknown as { MutationObserver?: typeof MutationObserver }).MutationObserver;
  if (Observer) {
    const watch = new Observer(() => focus.update());
    for (const layer of [ui, servicesRoot()]) {
      if (layer) watch.observe(layer, { attributes: true, attributeFilter: ['class'], childList: true });
    }
  }

  // The tests' probe, in diagnostic mode only.
  const probe = makeProbe({
    mode: () => state.mode,
    shotsLeft: () => (state.mode === 'play' && state.view ? state.view.moves : null),
    mapOffset: () => map.offset,
    mapAtRest: () => map.atRest(),
    picturesSettled: () => pictures.settled(),
    cells: () => state.view?.cellsText?.() ?? null,
    result: () => (state.view ? { score: state.view.score, stars: state.view.stars, moves: state.view.moves, won: state.view.won } : null),
    watching: () =>
      watching ? { shot: shotShown(watching.state), total: watching.state.total, phase: watching.state.phase, ended: watching.ended, speed: watching.state.speed, paused: watching.state.paused } : null,
    startPlayed: (n, shots) => {
      startLevel(n, false);
      state.view?.playAhead?.(shots);
      renderPlay();
    },
    playAhead: (shots) => {
      state.view?.playAhead?.(shots);
      renderPlay();
    },
  });
  probe.sounds = heard;
  if (diagnostic) exposeProbe(win, probe);

  // 6. Size, centre on the next level to beat, show the map, start the frame loop.
  resize();
  map.centreOn(save.top);
  renderMap();
  // The next frame is asked for before this one draws, so one drawing fault costs a frame, not
  // the game; the first fault is still thrown where the page's error reporting sees it.
  let faultShown = false;
  function frame(now: number): void {
    win.requestAnimationFrame(frame);
    probe.frames += 1;
    const dt = Math.min(0.05, Math.max(0, (now - state.last) / 1000));
    state.last = now;
    try {
      ctx.setTransform(state.ratio, 0, 0, state.ratio, 0, 0);
      const w = watching && state.view === watching.view ? watching : null;
      const viewDt = w ? watchFrame(w, dt) : dt;
      if (shaded.on) shadedFrame(now, viewDt);
      else if (state.mode === 'map') {
        if (map.wantsDraw(now)) map.draw(ctx, now);
      } else if (state.view) {
        state.view.frame(ctx, viewDt);
      }
    } catch (error) {
      if (!faultShown) {
        faultShown = true;
        later(0, () => {
          throw error;
        });
      }
    }
  }
  win.requestAnimationFrame(frame);

  // A frame under a card. The map cannot move under it and is drawn only for a new still (after a
  // resize); a level plays on (a flying shot lands, fallen bubbles fall), and while it moves the
  // still follows it a few times a second, and once more when it has settled.
  function shadedFrame(now: number, dt: number): void {
    if (state.mode === 'map') {
      if (shaded.dirty) map.draw(ctx, now);
    } else if (state.view) {
      state.view.frame(ctx, dt);
      const busy = state.view.busy();
      if ((busy && now - shaded.at >= STILL_MS) || (shaded.busy && !busy)) shaded.dirty = true;
      shaded.busy = busy;
    }
    if (shaded.dirty) takeStill();
  }

  // 7, 8. The daily gift offer and the splash.
  if (!diagnostic) {
    later(DAILY_OFFER_MS, () => {
      if (state.mode === 'map') services.autoDaily();
    });
  }
  const splash = doc.getElementById('splash');
  if (splash) {
    const times = splashTimes(diagnostic);
    later(times.fade, () => splash.classList.add('out'));
    later(times.remove, () => splash.remove());
  }

  // 9. The offline copy of the game.
  registerOfflineWorker(win);

  return { flow, state, watch: watchRun };
}
