import { describe, expect, it } from 'vitest';
import type { LookItem } from '../host/types';
import { GAME_SLOTS, buildCatalogue, findLook, isOwned, slotsFor } from './catalogue';
import { BUILTIN_SEASONS } from './seasons-builtin';

const catalogue = buildCatalogue(GAME_SLOTS, BUILTIN_SEASONS.seasons);

describe('the looks catalogue', () => {
  it('holds 83 looks with unique ids: 8 per season, 8 shop looks and 3 supporter looks', () => {
    expect(catalogue).toHaveLength(83);
    expect(new Set(catalogue.map((l) => l.id)).size).toBe(83);
  });

  it('lists each season slot by slot, then its effects, then shop and supporter looks', () => {
    const ids = catalogue.map((l) => l.id);
    expect(ids.slice(0, 8)).toEqual([
      'winter-board', 'winter-board-night', 'winter-board-deluxe',
      'winter-sparkle', 'winter-sparkle-night', 'winter-sparkle-deluxe',
      'fx-winter', 'fx-winter-gold',
    ]);
    expect(ids.filter((id) => id.startsWith('fx-') && id.endsWith('-gold')).map((id) => id.slice(3, -5))).toEqual(
      BUILTIN_SEASONS.seasons.map((s) => s.id),
    );
    expect(ids.slice(72)).toEqual([
      'aurora-board', 'aurora-sparkle', 'candy-board', 'candy-sparkle',
      'midnight-board', 'midnight-sparkle', 'ember-board', 'ember-sparkle',
      'supporter-board', 'supporter-sparkle', 'fx-supporter',
    ]);
  });

  it.each([
    // id, name, slot, style, gems, note
    ['winter-board', 'Winter board', 'board', 'season', 350, 'Winter reward'],
    ['newyear-sparkle-night', 'New Year night sparkle', 'sparkle', 'night', 350, 'New Year reward'],
    ['eid-board-deluxe', 'Eid al-Fitr deluxe board', 'board', 'deluxe', undefined, undefined],
    ['fx-halloween', 'Halloween effect', 'fx', 'season', 250, "Keep this season's effect all year"],
    ['fx-newyear-gold', 'Golden new year effect', 'fx', 'deluxe', undefined, undefined],
    ['aurora-board', 'Aurora board', 'board', 'shop', 300, undefined],
    ['ember-sparkle', 'Ember sparkle', 'sparkle', 'shop', 400, undefined],
    ['supporter-sparkle', 'Supporter sparkle', 'sparkle', 'supporter', undefined, undefined],
    ['fx-supporter', 'Supporter sparkle', 'fx', 'supporter', undefined, undefined],
  ])('%s is "%s"', (id, name, slot, style, gems, note) => {
    const look = findLook(catalogue, id);
    expect(look).toMatchObject({ name, slot, style });
    expect(look?.gems).toBe(gems);
    expect(look?.note).toBe(note);
  });

  it('derives the night, deluxe and golden palettes from the season palette', () => {
    const winter = BUILTIN_SEASONS.seasons[0].palette;
    expect(findLook(catalogue, 'winter-board')?.palette).toEqual(winter);
    expect(findLook(catalogue, 'winter-board-night')?.palette).toEqual({
      base: '#1c2f5c', deep: '#05060c', light: '#5b8fd6', accent: '#9fd8ff', glow: '#ffffff',
    });
    expect(findLook(catalogue, 'winter-sparkle-deluxe')?.palette).toEqual({ ...winter, accent: '#ffe48a' });
    expect(findLook(catalogue, 'fx-winter-gold')?.palette).toEqual({ ...winter, base: '#e0a225', accent: '#ffe48a' });
    expect(findLook(catalogue, 'midnight-board')?.palette.deep).toBe('#0a0e26');
  });

  it('ties season looks to their season and motif, and shop looks to none', () => {
    expect(findLook(catalogue, 'ramadan-sparkle')).toMatchObject({ season: 'ramadan', motif: 'crescent' });
    expect(findLook(catalogue, 'candy-board')).toMatchObject({ motif: 'heart' });
    expect(findLook(catalogue, 'candy-board')?.season).toBeUndefined();
    expect(findLook(catalogue, 'nosuch')).toBeNull();
  });

  it('owns deluxe and supporter looks from the start, others once in the inventory', () => {
    const look = (id: string) => findLook(catalogue, id)!;
    expect(isOwned(look('winter-board-deluxe'), [])).toBe(true);
    expect(isOwned(look('fx-supporter'), [])).toBe(true);
    expect(isOwned(look('winter-board'), [])).toBe(false);
    expect(isOwned(look('winter-board'), ['winter-board'])).toBe(true);
  });

  it('names the host slots and hands the host looks it can apply', () => {
    expect(slotsFor(['board', 'sparkle'])).toEqual(GAME_SLOTS);
    const item: LookItem = findLook(catalogue, 'aurora-board')!;
    expect(item.palette.deep).toBe('#0e2a3a');
  });
});
