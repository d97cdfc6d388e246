// What the panels are drawn from: a snapshot of the controller's state at the moment of drawing.
import type { CurrentSeason, NextEvent } from '../calendar';
import type { Look, Slot } from '../catalogue';
import type { ShopTab } from '../context';
import type { Tier } from '../track';
import type { Claimable, SeasonProgress, WalletRecord } from '../wallet';

export interface PanelView {
  title: string;
  record: WalletRecord;
  slots: readonly Slot[];
  catalogue: readonly Look[];
  season: CurrentSeason | null;
  track: readonly Tier[];
  /** The current season's progress (null without a season). */
  progress: SeasonProgress | null;
  claimable: readonly Claimable[];
  next: NextEvent | null;
  dailyReady: boolean;
  shopTab: ShopTab;
  /** The display form of the player key when it is on, else empty. */
  key: string;
}

export function itemOf(view: Pick<PanelView, 'catalogue'>): (id: string) => Look | null {
  return (id) => view.catalogue.find((look) => look.id === id) ?? null;
}
