// Small pieces shared by every services panel: counts, the gem icon and counter, the panel head,
// rewards, and the plural of "day".
import { esc } from '../../host/escape';
import type { Look } from '../catalogue';
import type { Reward } from '../track';

const enUS = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

/** Counts the services show, grouped the en-US way whatever the player's locale (12,345). */
export function grouped(n: number): string {
  return enUS.format(n);
}

/** "1 day" or "<n> days". */
export function days(n: number): string {
  return `${n} ${n === 1 ? 'day' : 'days'}`;
}

export const GEM = '<i class="zq-gem"></i>';

export function gemsHtml(gems: number): string {
  return `<span class="zq-gems" title="Gems">${GEM}${grouped(gems)}</span>`;
}

/** A canvas the painter fills with a season's emblem or a look's swatch. */
export function swatchHtml(request: string, size: number, cls = ''): string {
  const c = cls ? ` class="${cls}"` : '';
  return `<canvas${c} width="${size}" height="${size}" data-zq-paint="${esc(request)}"></canvas>`;
}

/** Title, gem counter and close button at the top of a panel; a panel about something else than gems passes null. */
export function headHtml(title: string, gems: number | null): string {
  return (
    `<div class="zq-head"><h2>${esc(title)}</h2>${gems === null ? '' : gemsHtml(gems)}` +
    `<button class="zq-x" data-zq="close" aria-label="Close">×</button></div>`
  );
}

export function subHtml(inner: string): string {
  return `<p class="zq-sub">${inner}</p>`;
}

/** Gems as the icon and a plain amount; a look as its swatch over its name; an unknown look as nothing. */
export function rewardHtml(reward: Reward, item: (id: string) => Look | null): string {
  if ('gems' in reward) return `<span class="zq-rw">${GEM}${Math.round(reward.gems)}</span>`;
  const look = item(reward.item);
  if (!look) return '';
  return `<span class="zq-rw zq-rw-item">${swatchHtml(`item:${look.id}`, 56)}<small>${esc(look.name)}</small></span>`;
}
