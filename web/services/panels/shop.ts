// The shop: four tabs over the looks for gems, the season looks, the falling effects and the
// player key.
import { esc } from '../../host/escape';
import { FX_SLOT, isOwned, type Look } from '../catalogue';
import type { ShopTab } from '../context';
import { gridHtml } from './look-card';
import { headHtml, subHtml } from './parts';
import type { PanelView } from './view';

type ShopView = Pick<PanelView, 'record' | 'season' | 'slots' | 'catalogue' | 'shopTab' | 'key'>;

export const SHOP_TABS: [ShopTab, string][] = [
  ['looks', 'Looks'],
  ['season', 'Seasons'],
  ['fx', 'Effects'],
  ['key', 'My key'],
];

export const KEY_PLACEHOLDER = 'ZAQ-XXXXX-XXXXX-XXXXX-XXXXX';

function looksTab(v: ShopView): string {
  let html = '';
  for (const slot of v.slots) {
    const looks = v.catalogue.filter(
      (l) => l.slot === slot.id && (l.style === 'shop' || l.style === 'supporter' || isOwned(l, v.record.inv)),
    );
    html += `<h3>${esc(slot.name)}</h3>${gridHtml(looks, v)}`;
  }
  return html + subHtml('Using a look replaces the one picked in the game. Tap "Using" to go back to it.');
}

function seasonTab(v: ShopView): string {
  const current = v.season?.id;
  let html = '';
  if (v.season) {
    const own = v.catalogue.filter((l) => l.season === current && l.slot !== FX_SLOT);
    html += `<h3>${esc(v.season.name)} (now)</h3>${gridHtml(own, v)}`;
  }
  const others = v.catalogue.filter(
    (l: Look) => l.season !== undefined && l.season !== current && l.slot !== FX_SLOT && l.style !== 'deluxe',
  );
  return (
    html +
    '<h3>From other seasons</h3>' +
    subHtml('Missed a season? Its looks come to the shop for gems when it ends.') +
    gridHtml(others, v)
  );
}

function fxTab(v: ShopView): string {
  const setting = v.record.fx;
  const seg = (arg: string, label: string) =>
    `<button class="${setting === arg ? 'on' : ''}" data-zq="fx" data-arg="${arg}">${label}</button>`;
  const looks = v.catalogue.filter(
    (l) => l.slot === FX_SLOT && (l.style !== 'deluxe' || (v.season !== null && l.season === v.season.id)),
  );
  return (
    `<div class="zq-seg">${seg('auto', 'This season')}${seg('off', 'Off')}</div>` +
    subHtml('Effects fall gently over the game. Turn them off any time.') +
    gridHtml(looks, v)
  );
}

function keyTab(v: ShopView): string {
  let html: string;
  if (v.key) {
    html =
      '<div class="zq-key"><span class="zq-cap">Your zaqora key</span>' +
      `<b id="zq-keytext">${esc(v.key)}</b>` +
      '<button class="zq-cta" data-zq="copykey">Copy key</button></div>' +
      subHtml(
        'Use this key on any device (browser, Windows or Android) to get your' +
          ' ' +
          'gems and season progress in every zaqora game you play.' +
          ' ' +
          '<b>Keep it private</b>: anyone with your key gets your things.',
      );
  } else {
    html =
      subHtml(
        'Get a free zaqora key to keep your gems, looks and season progress safe and use them on any device. No email or password needed.',
      ) + '<button class="zq-cta" data-zq="makekey">Get my zaqora key</button>';
  }
  return (
    html +
    '<h3>Have a key from another device?</h3>' +
    '<div class="zq-keyin">' +
    `<input id="zq-keyin" type="text" placeholder="${KEY_PLACEHOLDER}" maxlength="40" autocomplete="off" spellcheck="false" autocapitalize="characters" aria-label="Your zaqora key">` +
    '<button class="zq-mini" data-zq="usekey">Use my key</button></div>' +
    subHtml('Your things from that key are added to this device. Gems and looks you already have here are kept.')
  );
}

const TABS: Record<ShopTab, (v: ShopView) => string> = { looks: looksTab, season: seasonTab, fx: fxTab, key: keyTab };

export function shopPanelHtml(v: ShopView): string {
  const tabs = SHOP_TABS.map(
    ([id, label]) => `<button class="zq-tab${v.shopTab === id ? ' on' : ''}" data-zq="tab" data-arg="${id}">${label}</button>`,
  ).join('');
  return (
    // zq-shop: one height whatever the tab holds, so switching tabs never moves the panel.
    '<div class="zq-panel zq-wide zq-shop">' +
    headHtml('Shop', v.record.gems) +
    `<div class="zq-tabs">${tabs}</div>` +
    TABS[v.shopTab](v) +
    '</div>'
  );
}
