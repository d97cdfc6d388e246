// The looks whose first level has shown its controls card, kept in a key of its own (the Save
// record stays as it is): a JSON list of look ids, such as ["bubble","orb"]. Anything unreadable
// counts as none seen.
import { readText, writeText } from './storage';
import type { KeyValueStore } from './storage';

/** Where the list is stored, e.g. "zaqpop.controls". */
export function controlsKey(game: string): string {
  return `${game}.controls`;
}

export function controlsSeen(store: KeyValueStore, game: string): string[] {
  try {
    const list: unknown = JSON.parse(readText(store, controlsKey(game)) ?? '[]');
    return Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

/**
 * Whether the card should show for this look now; when it should, the look is noted as seen at
 * once, so it shows once even if the page is closed before the card is.
 */
export function takeControlsCard(store: KeyValueStore, game: string, look: string): boolean {
  const seen = controlsSeen(store, game);
  if (seen.includes(look)) return false;
  writeText(store, controlsKey(game), JSON.stringify([...seen, look]));
  return true;
}

/** Whether the device is played by touch first: a coarse pointer, or touch points and no hover. */
export function touchFirst(win: Pick<Window, 'matchMedia' | 'navigator'>): boolean {
  try {
    const media = (q: string) => typeof win.matchMedia === 'function' && win.matchMedia(q).matches;
    return media('(pointer: coarse)') || ((win.navigator?.maxTouchPoints ?? 0) > 0 && media('(hover: none)'));
  } catch {
    return false;
  }
}
