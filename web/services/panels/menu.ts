// The menu bar the host places on its map screen: the season button (while a season runs) and
// the row of daily gift, shop and gems. Counts are those of the moment it is asked for.
import { esc } from '../../host/escape';
import { days, gemsHtml, swatchHtml } from './parts';
import type { PanelView } from './view';

export function menuBarHtml(v: Pick<PanelView, 'season' | 'claimable' | 'dailyReady' | 'record'>): string {
  let html = '<div class="zq-bar">';
  const s = v.season;
  if (s) {
    const badge = v.claimable.length > 0 ? `<span class="zq-badge">${v.claimable.length}</span>` : '';
    html +=
      `<button class="zq-season" data-zq="season">${swatchHtml(`motif:${s.id}`, 44, 'zq-motif')}` +
      `<span class="zq-sn"><b>${esc(s.name)}</b><small>${esc(s.tagline ?? '')} · ${days(s.daysLeft)} left</small></span>` +
      `${badge}</button>`;
  }
  const ready = v.dailyReady;
  html +=
    '<div class="zq-row">' +
    `<button class="zq-btn${ready ? ' zq-glow' : ''}" data-zq="daily"><i class="zq-ic zq-gift"></i><span class="zq-lbl">Daily gift</span>${ready ? '<i class="zq-dot"></i>' : ''}</button>` +
    '<button class="zq-btn" data-zq="shop"><i class="zq-ic zq-bag"></i><span class="zq-lbl">Shop</span></button>' +
    gemsHtml(v.record.gems) +
    '</div></div>';
  return html;
}
