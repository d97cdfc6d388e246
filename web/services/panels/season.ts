// The season panel: the hero with progress, the ten-tier track with its free and premium
// columns, "Claim all", the next event and the way to the shop.
import { esc } from '../../host/escape';
import type { Reward } from '../track';
import { days, grouped, headHtml, rewardHtml, subHtml, swatchHtml } from './parts';
import { itemOf, type PanelView } from './view';

type SeasonView = Pick<PanelView, 'title' | 'record' | 'season' | 'track' | 'progress' | 'claimable' | 'next' | 'catalogue'>;

function cellHtml(reward: Reward | null, premium: boolean, claimed: boolean, reached: boolean, index: number, v: SeasonView): string {
  if (!reward) return '<div class="zq-cell empty"></div>';
  const cls = `zq-cell${premium ? ' prem' : ''}${claimed ? ' done' : ''}`;
  const control = claimed
    ? '<i class="zq-tick"></i>'
    : reached
      ? `<button class="zq-mini" data-zq="claim" data-arg="${index}:${premium ? 'p' : 'f'}">Claim</button>`
      : '';
  return `<div class="${cls}">${rewardHtml(reward, itemOf(v))}${control}</div>`;
}

export function seasonPanelHtml(v: SeasonView): string {
  const s = v.season;
  if (!s) {
    return `<div class="zq-panel">${headHtml('Seasons', v.record.gems)}${subHtml('No season is running right now.')}</div>`;
  }
  const pts = v.progress?.pts ?? 0;
  const free = v.progress?.free ?? [];
  const prem = v.progress?.prem ?? [];
  const last = v.track[v.track.length - 1];
  const fraction = last && last.pts > 0 ? Math.min(1, pts / last.pts) : 0;
  const hero =
    '<div class="zq-hero">' +
    swatchHtml(`motif:${s.id}`, 88) +
    '<div class="zq-hero-text">' +
    `<b>${esc(s.tagline ?? '')}</b>` +
    `<small>${days(s.daysLeft)} left · ${grouped(pts)} season points</small>` +
    `<div class="zq-bar2"><div class="zq-fill" data-zq-fill="${fraction}"></div></div>` +
    `<small>Play ${esc(v.title)} to earn points: finish games and levels, and claim your daily gift.</small>` +
    '</div></div>';
  const cols = '<div class="zq-cols"><span></span><span></span><span>Free</span><span>Season Pass</span></div>';
  const tiers = v.track
    .map((tier, i) => {
      const reached = pts >= tier.pts;
      return (
        `<div class="zq-tier${reached ? ' on' : ''}">` +
        `<span class="zq-num">${i + 1}</span><span class="zq-pts">${tier.pts} pts</span>` +
        cellHtml(tier.free, false, free.includes(i), reached, i, v) +
        cellHtml(tier.premium, true, prem.includes(i), reached, i, v) +
        '</div>'
      );
    })
    .join('');
  const claimAll = v.claimable.length > 1 ? '<button class="zq-cta" data-zq="claim-all">Claim all rewards</button>' : '';
  const next = v.next ? subHtml(`Next event: <b>${esc(v.next.season.name)}</b> in ${days(v.next.inDays)}.`) : '';
  return (
    '<div class="zq-panel zq-wide">' +
    headHtml(`${s.name} season`, v.record.gems) +
    hero +
    cols +
    `<div class="zq-track">${tiers}</div>` +
    claimAll +
    next +
    '<button class="zq-link" data-zq="shop">Open the shop</button>' +
    '</div>'
  );
}
