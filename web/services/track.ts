// The ten-tier season reward track. Short seasons scale the points down so that a short event
// can still be finished; a free column for everyone and a premium column of looks and gems.
import type { CurrentSeason } from './calendar';

/** Exactly one of a number of gems or a look id. */
export type Reward = { gems: number } | { item: string };

export type Tier = {
  /** Season points needed. */
  pts: number;
  free: Reward;
  premium: Reward | null;
};

/** Points of tiers 1 to 10 in a season of 45 days or more. */
export const TIER_BASE = [10, 25, 45, 70, 100, 135, 175, 220, 270, 330];

/** The season's length over 45 days, kept between a quarter and one. */
export function trackFactor(days: number): number {
  return Math.min(1, Math.max(0.25, days / 45));
}

/** Points needed for each tier in a season of this many days (halves round up, at least 1). */
export function tierPoints(days: number): number[] {
  const factor = trackFactor(days);
  return TIER_BASE.map((base) => Math.max(1, Math.round(base * factor)));
}

/**
 * The season's track for the host's slots (ids in the host's order). With one slot, that slot
 * also stands in for the second.
 */
export function buildTrack(season: CurrentSeason | null, slots: readonly { id: string }[]): Tier[] {
  if (!season || slots.length === 0) return [];
  const id = season.id;
  const first = slots[0].id;
  const second = slots.length > 1 ? slots[1].id : first;
  const lastFree = slots.length > 1 ? `${id}-${second}` : `${id}-${first}-night`;
  const rewards: [Reward, Reward | null][] = [
    [{ gems: 20 }, null],
    [{ gems: 20 }, { item: `${id}-${first}-deluxe` }],
    [{ item: `${id}-${first}` }, null],
    [{ gems: 30 }, { gems: 80 }],
    [{ gems: 40 }, null],
    [{ item: `fx-${id}` }, { gems: 100 }],
    [{ gems: 40 }, null],
    [{ gems: 70 }, { item: `${id}-${second}-deluxe` }],
    [{ gems: 60 }, null],
    [{ item: lastFree }, { item: `fx-${id}-gold` }],
  ];
  const points = tierPoints(season.days);
  return rewards.map(([free, premium], i) => ({ pts: points[i], free, premium }));
}
