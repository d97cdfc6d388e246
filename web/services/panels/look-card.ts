// One look in the shop: its swatch, name, note and the one control that fits its state.
import { esc } from '../../host/escape';
import { FX_SLOT, isOwned, type Look } from '../catalogue';
import { GEM, swatchHtml } from './parts';
import type { PanelView } from './view';

type CardView = Pick<PanelView, 'record' | 'season'>;

/** In use: its slot's entry names it, or for an effect look the effect setting does. */
export function inUse(look: Look, v: Pick<PanelView, 'record'>): boolean {
  return look.slot === FX_SLOT ? v.record.fx === look.id : v.record.eq[look.slot] === look.id;
}

export function lookCardHtml(look: Look, v: CardView): string {
  const owned = isOwned(look, v.record.inv);
  const using = owned && inUse(look, v);
  let control: string;
  if (using) {
    control = `<button class="zq-mini on" data-zq="unequip" data-arg="${esc(look.slot)}">Using</button>`;
  } else if (owned) {
    control = `<button class="zq-mini" data-zq="equip" data-arg="${esc(look.id)}">Use</button>`;
  } else if ((look.style === 'season' || look.style === 'night') && v.season && look.season === v.season.id) {
    control = '<span class="zq-note">Season reward</span>';
  } else {
    control = `<button class="zq-mini" data-zq="buy" data-arg="${esc(look.id)}">${GEM}${look.gems ?? 0}</button>`;
  }
  const note = look.note && !owned ? `<small>${esc(look.note)}</small>` : '';
  const cls = `zq-item${owned ? ' own' : ''}${using ? ' on' : ''}`;
  return `<div class="${cls}">${swatchHtml(`item:${look.id}`, 96)}<b>${esc(look.name)}</b>${note}${control}</div>`;
}

export function gridHtml(looks: readonly Look[], v: CardView): string {
  return `<div class="zq-grid">${looks.map((look) => lookCardHtml(look, v)).join('')}</div>`;
}
