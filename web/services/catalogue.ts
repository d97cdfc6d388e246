// The looks on offer: cosmetic restylings of one slot (the host's board and sparkle colours, or
// the falling effect). Every season brings eight; four shop looks and the supporter looks are
// always there. The shop lists them in the order built here.
import type { Palette, SeasonEntry } from './calendar';

/** A look slot of the host: `id` in look ids and in `eq`, `name` as a shop heading, `one` in names. */
export type Slot = { id: string; name: string; one: string };

/** The slot whose looks choose the falling effect. */
export const FX_SLOT = 'fx';

export type LookStyle = 'season' | 'night' | 'deluxe' | 'shop' | 'supporter';

export type Look = {
  id: string;
  slot: string;
  name: string;
  palette: Palette;
  motif: string;
  style: LookStyle;
  /** The season entry it belongs to (season-bound looks only). */
  season?: string;
  /** Price in gems (looks that can be bought only). */
  gems?: number;
  /** Shown under the look in the shop while it is not owned. */
  note?: string;
};

/** This game's slots, in the host's order. */
export const GAME_SLOTS: Slot[] = [
  { id: 'board', name: 'Boards', one: 'board' },
  { id: 'sparkle', name: 'Sparkles', one: 'sparkle' },
];

/**
 * Slot records for the ids the host names: known ids take their names from GAME_SLOTS, any
 * other id names itself.
 */
export function slotsFor(ids: readonly string[]): Slot[] {
  return ids.map((id) => GAME_SLOTS.find((s) => s.id === id) ?? { id, name: `${id}s`, one: id });
}

export const GOLD: Palette = { base: '#e0a225', deep: '#3a2606', light: '#fff4d6', accent: '#ffe48a', glow: '#fff1b8' };

export const SHOP_LOOKS: { id: string; name: string; motif: string; gems: number; palette: Palette }[] = [
  {
    id: 'aurora',
    name: 'Aurora',
    motif: 'star',
    gems: 300,
    palette: { base: '#3ad1b0', deep: '#0e2a3a', light: '#e6fff8', accent: '#8a7dff', glow: '#b8fff0' },
  },
  {
    id: 'candy',
    name: 'Candy',
    motif: 'heart',
    gems: 300,
    palette: { base: '#ff8fc8', deep: '#4a1f3e', light: '#fff0f8', accent: '#7fd7ff', glow: '#ffe0f2' },
  },
  {
    id: 'midnight',
    name: 'Midnight',
    motif: 'crescent',
    gems: 400,
    palette: { base: '#4a5bd6', deep: '#0a0e26', light: '#e6e9ff', accent: '#c9a8ff', glow: '#9fb0ff' },
  },
  {
    id: 'ember',
    name: 'Ember',
    motif: 'sun',
    gems: 400,
    palette: { base: '#ff5a3c', deep: '#2a0c06', light: '#ffe6dc', accent: '#ffc23c', glow: '#ff9a6b' },
  },
];

/** Price of a season or night look once its season is over. */
export const GEMS_LEFTOVER = 350;
/** Price of a season's effect look once its season is over. */
export const GEMS_EFFECT = 250;

export function nightPalette(p: Palette): Palette {
  return { base: p.deep, deep: '#05060c', light: p.base, accent: p.accent, glow: p.glow };
}

export function deluxePalette(p: Palette): Palette {
  return { ...p, accent: GOLD.accent };
}

export function goldenPalette(p: Palette): Palette {
  return { ...p, base: GOLD.base, accent: GOLD.accent };
}

function seasonLooks(season: SeasonEntry, slots: readonly Slot[]): Look[] {
  const { id, name, palette } = season;
  const bound = { motif: season.motif ?? '', season: id };
  const reward = { gems: GEMS_LEFTOVER, note: `${name} reward` };
  const looks: Look[] = [];
  for (const slot of slots) {
    const at = { slot: slot.id, ...bound };
    looks.push(
      { id: `${id}-${slot.id}`, name: `${name} ${slot.one}`, ...at, palette: { ...palette }, style: 'season', ...reward },
      { id: `${id}-${slot.id}-night`, name: `${name} night ${slot.one}`, ...at, palette: nightPalette(palette), style: 'night', ...reward },
      { id: `${id}-${slot.id}-deluxe`, name: `${name} deluxe ${slot.one}`, ...at, palette: deluxePalette(palette), style: 'deluxe' },
    );
  }
  const fx = { slot: FX_SLOT, ...bound };
  looks.push(
    {
      id: `fx-${id}`,
      name: `${name} effect`,
      ...fx,
      palette: { ...palette },
      style: 'season',
      gems: GEMS_EFFECT,
      note: "Keep this season's effect all year",
    },
    { id: `fx-${id}-gold`, name: `Golden ${name.toLowerCase()} effect`, ...fx, palette: goldenPalette(palette), style: 'deluxe' },
  );
  return looks;
}

/** Every look, in shop order: each season's looks, then the shop looks, then the supporter looks. */
export function buildCatalogue(slots: readonly Slot[], seasons: readonly SeasonEntry[]): Look[] {
  const looks = seasons.flatMap((season) => seasonLooks(season, slots));
  for (const shop of SHOP_LOOKS) {
    for (const slot of slots) {
      const { motif, gems } = shop;
      looks.push({ id: `${shop.id}-${slot.id}`, slot: slot.id, name: `${shop.name} ${slot.one}`, palette: { ...shop.palette }, motif, style: 'shop', gems });
    }
  }
  const supporter = { motif: 'star', style: 'supporter' } as const;
  for (const slot of slots) {
    looks.push({ id: `supporter-${slot.id}`, slot: slot.id, name: `Supporter ${slot.one}`, ...supporter, palette: { ...GOLD } });
  }
  looks.push({ id: 'fx-supporter', slot: FX_SLOT, name: 'Supporter sparkle', ...supporter, palette: { ...GOLD } });
  return looks;
}

export function findLook(catalogue: readonly Look[], id: string): Look | null {
  return catalogue.find((look) => look.id === id) ?? null;
}

/** Owned: earned or bought (in `inv`), or deluxe and supporter looks, which everyone has. */
export function isOwned(look: Look, inv: readonly string[]): boolean {
  return look.style === 'deluxe' || look.style === 'supporter' || inv.includes(look.id);
}
