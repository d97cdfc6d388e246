// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { goalIcon, goalText } from './game-texts';
import type { Goal } from './types';

describe('goals as the player reads them', () => {
  it.each([
    [{ kind: 'star', need: 4, have: 1 }, 'Free 4 stars', '<span class="m3-gi m3-gi-score"></span>'],
    [{ kind: 'clear', need: 53, have: 0 }, 'Pop 53 bubbles', '<span class="m3-gi m3-gi-ice"></span>'],
    [{ kind: 'color', need: 18, have: 2, color: 4 }, 'Pop 18', '<img src="./art/t4.webp" alt="">'],
  ] as Array<[Goal, string, string]>)('%o reads %s', (goal, text, icon) => {
    expect(goalText(goal)).toBe(text);
    expect(goalIcon(goal).outerHTML).toBe(icon);
  });
});
