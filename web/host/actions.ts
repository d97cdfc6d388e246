// Every click in the document is looked up here: the nearest element carrying a `data-a`
// action names what the host does.

/** What the host offers its buttons; host.ts implements it. */
export interface Flow {
  /** Start card of level n, or of the daily level. */
  startCard(n: number, daily: boolean): void;
  startLevel(n: number, daily: boolean): void;
  /** `gopractice`: starts the past day's level whose practice card is showing. */
  startPractice(): void;
  /** `close`: hides the card of an undecided level, otherwise goes back to the map. */
  close(): void;
  /** `next`: back to the map with the start card of the next level to beat. */
  next(): void;
  /** `retry`: the current level again as a normal level. */
  retry(): void;
  pauseCard(): void;
  backToMap(): void;
  settingsCard(): void;
  howCard(): void;
  looksCard(): void;
  toggle(key: string): void;
  setLook(id: string): void;
  boost(id: string): void;
  /** The next level to beat, for `play`. */
  top(): number;
}

type Handler = (button: HTMLElement, flow: Flow) => void;

const num = (button: HTMLElement, name: string): number => Number(button.dataset[name] ?? '');

export const ACTIONS: Record<string, Handler> = {
  play: (_b, f) => f.startCard(f.top(), false),
  go: (b, f) => {
    const n = num(b, 'n');
    if (Number.isInteger(n) && n >= 1) f.startLevel(n, false);
  },
  daily: (_b, f) => f.startCard(0, true),
  godaily: (_b, f) => f.startLevel(0, true),
  gopractice: (_b, f) => f.startPractice(),
  close: (_b, f) => f.close(),
  next: (_b, f) => f.next(),
  retry: (_b, f) => f.retry(),
  pause: (_b, f) => f.pauseCard(),
  map: (_b, f) => f.backToMap(),
  settings: (_b, f) => f.settingsCard(),
  how: (_b, f) => f.howCard(),
  toggle: (b, f) => f.toggle(b.dataset.k ?? ''),
  looks: (_b, f) => f.looksCard(),
  setlook: (b, f) => f.setLook(b.dataset.v ?? ''),
  boost: (b, f) => f.boost(b.dataset.b ?? ''),
};

/** The element whose action a click on `target` triggers, or null (none, or disabled). */
export function actionElement(target: EventTarget | null): HTMLElement | null {
  const start = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const el = start?.closest<HTMLElement>('[data-a]') ?? null;
  if (!el || el.hasAttribute('disabled') || (el as HTMLButtonElement).disabled) return null;
  return el;
}

/**
 * Runs the action of a click. `before` runs first for every recognised action (unlocking audio
 * and the button sound); an element with an unknown action is ignored like one without.
 */
export function dispatchClick(target: EventTarget | null, flow: Flow, before: () => void): boolean {
  const el = actionElement(target);
  const name = el?.dataset.a ?? '';
  const handler = Object.prototype.hasOwnProperty.call(ACTIONS, name) ? ACTIONS[name] : undefined;
  if (!el || !handler) return false;
  before();
  handler(el, flow);
  return true;
}
