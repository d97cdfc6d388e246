// What the services controller does with the wallet on the player's behalf: season points with
// the reward-ready toast, claims, buying, using and no longer using looks, the effect setting,
// and restoring the looks in use at start. The controller hands in its state and its edges
// (toast, the host's apply, re-choosing the falling effect).
import type { CurrentSeason, Moment } from './calendar';
import { FX_SLOT, findLook, isOwned, type Look } from './catalogue';
import type { Reward, Tier } from './track';
import type { Claimable, Wallet } from './wallet';

export interface Economy {
  wallet: Wallet;
  catalogue: readonly Look[];
  season: CurrentSeason | null;
  track: readonly Tier[];
  toast: (text: string) => void;
  /** The host restyles the slot with the look, or returns to its own default for null. */
  apply: (slot: string, look: Look | null) => void;
  /** Re-chooses and starts the falling effect from the wallet's effect setting. */
  applyFx: () => void;
}

export const NOT_ENOUGH_GEMS = 'Not enough gems yet. Claim your daily gift and season rewards.';

export function isLookOwned(e: Pick<Economy, 'wallet'>, look: Look): boolean {
  return isOwned(look, e.wallet.record.inv);
}

/** In use: its slot's `eq` entry names it, or for an effect look the effect setting does. */
export function isInUse(e: Pick<Economy, 'wallet'>, look: Look): boolean {
  const record = e.wallet.record;
  return look.slot === FX_SLOT ? record.fx === look.id : record.eq[look.slot] === look.id;
}

/** Rewards of the current season's track that can be claimed now (none without a season). */
export function claimableNow(e: Economy): Claimable[] {
  return e.season ? e.wallet.claimable(e.season.key, e.track) : [];
}

/** Adds season points to the current season and announces a newly reachable reward. */
export function seasonPoints(e: Economy, points: number): void {
  if (!e.season || !(points > 0)) return;
  const before = claimableNow(e).length;
  e.wallet.addPoints(e.season.key, points);
  if (claimableNow(e).length > before) {
    e.toast(`${e.season.name} reward ready! Open the season to claim it.`);
  }
}

/** Claims one reward of the current season's track; null when it is not allowed. */
export function claimReward(e: Economy, index: number, premium: boolean): Reward | null {
  return e.season ? e.wallet.claim(e.season.key, e.track, index, premium) : null;
}

/** Claims every claimable reward in list order and returns what was given. */
export function claimAll(e: Economy): Reward[] {
  const given: Reward[] = [];
  for (const { i, premium } of claimableNow(e)) {
    const reward = claimReward(e, i, premium);
    if (reward) given.push(reward);
  }
  return given;
}

/** The toast after a reward was given: "+<n> gems" or "New: <look name>". */
export function rewardToast(reward: Reward, catalogue: readonly Look[]): string {
  if ('gems' in reward) return `+${reward.gems} gems`;
  return `New: ${findLook(catalogue, reward.item)?.name ?? reward.item}`;
}

/** Points for claiming the daily gift while a season runs. */
export const DAILY_GIFT_POINTS = 5;

/**
 * Claims today's gift: the gift first (with its toast), then the season points, so a
 * reward-ready toast may follow. Returns the gift, or null when it was claimed already today.
 */
export function takeDailyGift(e: Economy, now: Moment): Reward | null {
  const gift = e.wallet.claimDaily(now);
  if (!gift) return null;
  e.toast(rewardToast(gift, e.catalogue));
  if (e.season) seasonPoints(e, DAILY_GIFT_POINTS);
  return gift;
}

/** Makes the look the one in use for its slot. */
export function useLook(e: Economy, look: Look): void {
  if (look.slot === FX_SLOT) {
    e.wallet.record.fx = look.id;
    e.wallet.equip(FX_SLOT, look.id);
    e.applyFx();
    return;
  }
  e.wallet.equip(look.slot, look.id);
  e.apply(look.slot, look);
}

/** Stops using the slot's look: the effect goes back to the season's, other slots to the host's own. */
export function stopUsing(e: Economy, slot: string): void {
  if (slot === FX_SLOT) {
    e.wallet.record.fx = 'auto';
    e.wallet.equip(FX_SLOT, null);
    e.applyFx();
    return;
  }
  e.wallet.equip(slot, null);
  e.apply(slot, null);
}

/** "This season" (`auto`) or "Off" (`off`) in the effects tab. */
export function setEffect(e: Economy, setting: 'auto' | 'off'): void {
  e.wallet.record.fx = setting;
  e.wallet.equip(FX_SLOT, null);
  e.applyFx();
}

/**
 * Whether the shop sells the look to this player now: it has a price, is not owned yet, and is
 * not a season or night look of the running season (those come from the season track).
 */
export function isForSale(e: Pick<Economy, 'wallet' | 'season'>, look: Look): boolean {
  if (look.gems === undefined || isLookOwned(e, look)) return false;
  const trackLook = look.style === 'season' || look.style === 'night';
  return !(trackLook && e.season !== null && look.season === e.season.id);
}

/** Buys the look with gems and uses it at once; reports whether it was bought. */
export function buyLook(e: Economy, look: Look): boolean {
  if (look.gems === undefined || !e.wallet.spend(look.gems)) {
    e.toast(NOT_ENOUGH_GEMS);
    return false;
  }
  e.wallet.give({ item: look.id });
  e.toast(`${look.name} is yours!`);
  useLook(e, look);
  return true;
}

/**
 * Hands the host every look in use except the effect, in `eq` order, when the catalogue has it
 * and it is owned. Other entries stay in `eq` untouched.
 */
export function restoreLooks(e: Economy): void {
  for (const [slot, id] of Object.entries(e.wallet.record.eq)) {
    if (slot === FX_SLOT) continue;
    const look = findLook(e.catalogue, id);
    if (look && isLookOwned(e, look)) e.apply(slot, look);
  }
}
