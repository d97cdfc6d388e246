// Which falling effect the player sees, from the wallet's effect setting: none, a kept season's
// effect (golden for its deluxe look), the supporter sparkle, or the running season's own.
import type { CurrentSeason, Palette, SeasonsFile } from '../calendar';
import { findLook, GOLD, isOwned, type Look } from '../catalogue';

export interface EffectChoice {
  kind: string;
  palette: Palette;
  motif: string;
  golden: boolean;
}

/** The first season's colours stand in wherever no season applies. */
export function neutralPalette(file: SeasonsFile): Palette {
  return file.seasons[0]?.palette ?? GOLD;
}

export function chooseEffect(
  fx: string,
  inv: readonly string[],
  catalogue: readonly Look[],
  file: SeasonsFile,
  season: CurrentSeason | null,
): EffectChoice {
  const none: EffectChoice = { kind: 'none', palette: neutralPalette(file), motif: '', golden: false };
  if (fx === 'off') return none;
  if (fx !== 'auto') {
    const look = findLook(catalogue, fx);
    if (look && isOwned(look, inv)) {
      const entry = look.season ? file.seasons.find((s) => s.id === look.season) : undefined;
      if (entry) {
        return { kind: entry.particles ?? '', palette: entry.palette, motif: entry.motif ?? '', golden: look.style === 'deluxe' };
      }
      if (look.id === 'fx-supporter') return { kind: 'stars', palette: GOLD, motif: 'star', golden: true };
    }
  }
  if (!season) return none;
  return { kind: season.particles ?? '', palette: season.palette, motif: season.motif ?? '', golden: false };
}
