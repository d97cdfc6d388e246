// The daily gift panel: the week of gifts with today's marked, and the claim button.
import { DAILY_GIFTS } from '../wallet';
import { GEM, headHtml, subHtml } from './parts';
import type { PanelView } from './view';

export function dailyPanelHtml(v: Pick<PanelView, 'record' | 'dailyReady'>): string {
  const ready = v.dailyReady;
  const step = ((Math.floor(v.record.daily.step) % 7) + 7) % 7;
  // Today's gift: the one to claim, or the one already claimed today.
  const today = ready ? step : (step + 6) % 7;
  const boxes = DAILY_GIFTS.map((gems, i) => {
    const state = i < today || (i === today && !ready) ? ' done' : i === today ? ' now' : '';
    return `<div class="zq-day${state}"><span>Day ${i + 1}</span><span class="zq-rw">${GEM}${gems}</span></div>`;
  }).join('');
  return (
    '<div class="zq-panel">' +
    headHtml('Daily gift', v.record.gems) +
    subHtml('A gift every day you play. Day 7 is the big one, then the week starts again.') +
    `<div class="zq-days">${boxes}</div>` +
    (ready
      ? `<button class="zq-cta" data-zq="take-daily">Claim today's gift</button>`
      : subHtml('Claimed today. Come back tomorrow!')) +
    '<button class="zq-link" data-zq="shop">Spend gems in the shop</button>' +
    '</div>'
  );
}
