// The bubble game's boosters, goal texts and icons, and its how-to lines, as the host shows them.
import type { Goal } from '../rules';
import type { Booster } from './types';

export const BOOSTERS: Booster[] = [
  { id: 'bomb', icon: '💣', start: 3, every: 5 },
  { id: 'rainbow', icon: '🌈', start: 2, every: 10 },
];

export const MOVE_WORD = 'shots';

export const HOW: string[] = [
  'Aim by touching or dragging above the shooter, then let go to shoot.',
  'Hit 3 or more bubbles of the same colour to pop them.',
  'Bubbles that are no longer hanging from the top fall down for big points.',
  'Bounce shots off the walls to reach tricky spots. Tap the shooter to swap with the next bubble.',
  'Watch the red line: if bubbles reach it, the level ends.',
];

export function goalText(goal: Goal): string {
  switch (goal.kind) {
    case 'star':
      return `Free ${goal.need} stars`;
    case 'clear':
      return `Pop ${goal.need} bubbles`;
    case 'color':
      return `Pop ${goal.need}`;
  }
}

/** What a goal asks, for goals whose text alone does not say it. */
export function goalHint(goal: Goal): string {
  return goal.kind === 'star' ? 'Stars are freed when their bubble pops or falls.' : '';
}

/**
 * The goal's icon. A colour goal shows that colour's bubble by its look-independent name; the
 * host rewrites it to the current look before the icon goes into a panel.
 */
export function goalIcon(goal: Goal, doc: Document = document): HTMLElement {
  if (goal.kind === 'color') {
    const img = doc.createElement('img');
    img.setAttribute('src', `./art/t${goal.color ?? 0}.webp`);
    img.setAttribute('alt', '');
    return img;
  }
  const tile = doc.createElement('span');
  tile.className = goal.kind === 'star' ? 'm3-gi m3-gi-score' : 'm3-gi m3-gi-ice';
  return tile;
}
