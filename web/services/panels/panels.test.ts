// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { currentSeason, nextEvent, type SeasonsFile } from '../calendar';
import { buildCatalogue, GAME_SLOTS } from '../catalogue';
import { BUILTIN_SEASONS } from '../seasons-builtin';
import { buildTrack } from '../track';
import { defaultWallet, Wallet, type WalletRecord } from '../wallet';
import { dailyPanelHtml } from './daily';
import { menuBarHtml } from './menu';
import { seasonPanelHtml } from './season';
import { shopPanelHtml } from './shop';
import type { PanelView } from './view';

const at = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12);

function viewAt(moment: Date, record: Partial<WalletRecord> = {}, file: SeasonsFile = BUILTIN_SEASONS): PanelView {
  const wallet = new Wallet('zaqpop', { getItem: () => null, setItem: () => {} });
  wallet.record = { ...defaultWallet(), ...record };
  const season = currentSeason(file, moment);
  const track = buildTrack(season, GAME_SLOTS);
  return {
    title: 'zaqpop',
    record: wallet.record,
    slots: GAME_SLOTS,
    catalogue: buildCatalogue(GAME_SLOTS, file.seasons),
    season,
    track,
    progress: season ? wallet.season(season.key) : null,
    claimable: season ? wallet.claimable(season.key, track) : [],
    next: nextEvent(file, moment),
    dailyReady: wallet.dailyReady(moment),
    shopTab: 'looks',
    key: '',
  };
}

const dom = (html: string) => {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
};
const texts = (box: Element, selector: string) => [...box.querySelectorAll(selector)].map((e) => e.textContent);

describe('menu bar', () => {
  it('shows the season button with its line and no badge when nothing is claimable', () => {
    const bar = dom(menuBarHtml(viewAt(at(2026, 12, 15))));
    const button = bar.querySelector('.zq-season[data-zq="season"]')!;
    expect(button.querySelector('canvas.zq-motif')?.getAttribute('data-zq-paint')).toBe('motif:winter');
    expect(button.querySelector('b')?.textContent).toBe('Winter');
    expect(button.querySelector('small')?.textContent).toBe('Snow is falling on zaqora · 76 days left');
    expect(bar.querySelector('.zq-badge')).toBeNull();
  });

  it('says "1 day left" on the last day and counts claimable rewards in the badge', () => {
    const pts = { 'winter-2025': { pts: 25, free: [], prem: [] } };
    const bar = dom(menuBarHtml(viewAt(at(2026, 2, 28), { seasons: pts })));
    expect(bar.querySelector('.zq-season small')?.textContent).toMatch(/· 1 day left$/);
    expect(bar.querySelector('.zq-badge')?.textContent).toBe('3');
  });

  it('without a season has only the row of daily gift, shop and gems', () => {
    const bar = dom(menuBarHtml(viewAt(at(2026, 12, 15), { gems: 12345 }, { v: 1, updated: '2026-11-28', seasons: [] })));
    expect(bar.querySelector('.zq-season')).toBeNull();
    expect(texts(bar, '.zq-row > *')).toEqual(['Daily gift', 'Shop', '12,345']);
    expect(bar.querySelector('.zq-gems')?.getAttribute('title')).toBe('Gems');
  });

  it('marks a ready gift with the glow and the dot, and a claimed one without', () => {
    const ready = dom(menuBarHtml(viewAt(at(2026, 12, 15))));
    expect(ready.querySelector('[data-zq="daily"].zq-glow .zq-dot')).not.toBeNull();
    const taken = dom(menuBarHtml(viewAt(at(2026, 12, 15), { daily: { last: '2026-12-15', step: 1, total: 1 } })));
    expect(taken.querySelector('[data-zq="daily"]')?.className).toBe('zq-btn');
    expect(taken.querySelector('.zq-dot')).toBeNull();
  });
});

describe('daily panel', () => {
  const days = (box: Element) => [...box.querySelectorAll('.zq-day')].map((d) => d.className.replace('zq-day', '').trim() || '-');

  it.each([
    ['step 3, ready', { last: '2026-12-14', step: 3, total: 3 }, ['done', 'done', 'done', 'now', '-', '-', '-'], true],
    ['step 3 just claimed', { last: '2026-12-15', step: 4, total: 4 }, ['done', 'done', 'done', 'done', '-', '-', '-'], false],
    ['day 7 claimed today', { last: '2026-12-15', step: 0, total: 7 }, ['done', 'done', 'done', 'done', 'done', 'done', 'done'], false],
    ['first ever', { last: '', step: 0, total: 0 }, ['now', '-', '-', '-', '-', '-', '-'], true],
  ])('%s', (_name, daily, marks, ready) => {
    const box = dom(dailyPanelHtml(viewAt(at(2026, 12, 15), { daily })));
    expect(days(box)).toEqual(marks);
    expect(box.querySelector('[data-zq="take-daily"]')?.textContent ?? null).toBe(ready ? "Claim today's gift" : null);
    expect(box.textContent?.includes('Claimed today. Come back tomorrow!')).toBe(!ready);
  });

  it('lists the seven gifts with their day numbers, and the way to the shop', () => {
    const box = dom(dailyPanelHtml(viewAt(at(2026, 12, 15))));
    expect(texts(box, '.zq-day')).toEqual(['Day 110', 'Day 215', 'Day 320', 'Day 425', 'Day 530', 'Day 640', 'Day 760']);
    expect(box.querySelector('h2')?.textContent).toBe('Daily gift');
    expect(box.querySelector('.zq-x')?.getAttribute('aria-label')).toBe('Close');
    expect(box.querySelector('[data-zq="shop"]')?.textContent).toBe('Spend gems in the shop');
  });
});

describe('season panel', () => {
  it('with no season says so and nothing else', () => {
    const box = dom(seasonPanelHtml(viewAt(at(2026, 12, 15), {}, { v: 1, updated: 'x', seasons: [] })));
    expect(box.querySelector('h2')?.textContent).toBe('Seasons');
    expect(texts(box, '.zq-sub')).toEqual(['No season is running right now.']);
    expect(box.querySelector('.zq-track')).toBeNull();
  });

  it('shows progress, the ten tiers with claim buttons in reach, and the next event', () => {
    const pts = { 'newyear-2026': { pts: 1234, free: [0], prem: [] } };
    const box = dom(seasonPanelHtml(viewAt(at(2026, 12, 31), { seasons: pts })));
    expect(box.querySelector('h2')?.textContent).toBe('New Year season');
    expect(texts(box, '.zq-hero small')[0]).toBe('7 days left · 1,234 season points');
    expect(box.querySelector('.zq-fill')?.getAttribute('data-zq-fill')).toBe('1');
    expect(texts(box, '.zq-cols span')).toEqual(['', '', 'Free', 'Season Pass']);
    const tiers = box.querySelectorAll('.zq-tier');
    expect(tiers).toHaveLength(10);
    expect(tiers[0].querySelector('.zq-cell .zq-tick')).not.toBeNull();
    expect(tiers[0].querySelector('.zq-cell.empty')).not.toBeNull();
    expect(tiers[1].querySelector('.zq-cell.prem [data-zq="claim"]')?.getAttribute('data-arg')).toBe('1:p');
    expect(tiers[9].textContent).toContain('83 pts');
    expect(box.querySelector('[data-zq="claim-all"]')?.textContent).toBe('Claim all rewards');
    expect(box.textContent).toContain('Next event: Ramadan in 39 days.');
  });

  it('offers "Claim all" only from two claimable rewards, and claims nothing out of reach', () => {
    const one = dom(seasonPanelHtml(viewAt(at(2026, 12, 15), { seasons: { 'winter-2026': { pts: 10, free: [], prem: [] } } })));
    expect(one.querySelectorAll('[data-zq="claim"]')).toHaveLength(1);
    expect(one.querySelector('[data-zq="claim-all"]')).toBeNull();
    expect(one.querySelector('.zq-fill')?.getAttribute('data-zq-fill')).toBe(String(10 / 330));
  });

  it('says "in 1 day" for an event tomorrow', () => {
    const box = dom(seasonPanelHtml(viewAt(at(2026, 12, 29))));
    expect(box.querySelector('.zq-sub b')?.textContent).toBe('New Year');
    expect(box.textContent).toContain('in 1 day.');
  });

  it('escapes markup in names from the seasons file', () => {
    const evil = {
      ...BUILTIN_SEASONS,
      seasons: [{ ...BUILTIN_SEASONS.seasons[0], name: '<img src=x onerror=alert(1)>', tagline: 'a "b" & c' }],
    };
    const box = dom(seasonPanelHtml(viewAt(at(2026, 12, 15), {}, evil)) + menuBarHtml(viewAt(at(2026, 12, 15), {}, evil)));
    expect(box.querySelector('img')).toBeNull();
    expect(box.querySelector('h2')?.textContent).toBe('<img src=x onerror=alert(1)> season');
    expect(box.querySelector('.zq-hero b')?.textContent).toBe('a "b" & c');
  });
});

describe('shop panel', () => {
  const shop = (moment: Date, record: Partial<WalletRecord>, tab: PanelView['shopTab'], key = '') =>
    dom(shopPanelHtml({ ...viewAt(moment, record), shopTab: tab, key }));
  const card = (box: Element, id: string) => box.querySelector(`canvas[data-zq-paint="item:${id}"]`)?.parentElement;

  it('marks the remembered tab and lists shop, supporter and owned looks per slot', () => {
    const box = shop(at(2026, 12, 15), { inv: ['spring-board'], eq: { board: 'aurora-board' } }, 'looks');
    expect(texts(box, '.zq-tab')).toEqual(['Looks', 'Seasons', 'Effects', 'My key']);
    expect(box.querySelector('.zq-tab.on')?.getAttribute('data-arg')).toBe('looks');
    expect(texts(box, 'h3')).toEqual(['Boards', 'Sparkles']);
    // Aurora is not owned, so it is not in use even though eq names it: it shows its price.
    expect(card(box, 'aurora-board')?.querySelector('[data-zq="buy"]')?.textContent).toBe('300');
    expect(card(box, 'spring-board')?.querySelector('[data-zq="equip"]')?.textContent).toBe('Use');
    expect(card(box, 'spring-board-night')).toBeUndefined();
    expect(card(box, 'supporter-sparkle')?.className).toBe('zq-item own');
  });

  it('shows "Using" on the look in use, which stops using its slot', () => {
    const box = shop(at(2026, 12, 15), { inv: ['aurora-board'], eq: { board: 'aurora-board' } }, 'looks');
    const using = card(box, 'aurora-board')!;
    expect(using.className).toBe('zq-item own on');
    expect(using.querySelector('.zq-mini.on')?.getAttribute('data-zq')).toBe('unequip');
    expect(using.querySelector('.zq-mini.on')?.getAttribute('data-arg')).toBe('board');
  });

  it('season tab: this season as rewards, other seasons for gems without their deluxe looks', () => {
    const box = shop(at(2026, 12, 15), {}, 'season');
    expect(texts(box, 'h3')).toEqual(['Winter (now)', 'From other seasons']);
    expect(card(box, 'winter-board')?.querySelector('.zq-note')?.textContent).toBe('Season reward');
    expect(card(box, 'winter-board')?.querySelector('small')?.textContent).toBe('Winter reward');
    expect(card(box, 'winter-board-deluxe')?.querySelector('[data-zq="equip"]')).not.toBeNull();
    expect(card(box, 'spring-board')?.querySelector('[data-zq="buy"]')?.textContent).toBe('350');
    expect(card(box, 'spring-board-deluxe')).toBeUndefined();
    expect(card(box, 'fx-spring')).toBeUndefined();
  });

  it('effects tab with the setting off marks "Off" and no effect in use', () => {
    const box = shop(at(2026, 12, 15), { fx: 'off', eq: { fx: 'fx-winter-gold' } }, 'fx');
    expect(box.querySelector('.zq-seg .on')?.textContent).toBe('Off');
    expect(box.querySelector('.zq-item.on')).toBeNull();
    expect(card(box, 'fx-winter-gold')).toBeDefined();
    expect(card(box, 'fx-spring-gold')).toBeUndefined();
    expect(card(box, 'fx-supporter')).toBeDefined();
    expect(card(box, 'fx-spring')?.querySelector('[data-zq="buy"]')?.textContent).toBe('250');
  });

  it('effects tab marks the chosen effect look as in use', () => {
    const box = shop(at(2026, 12, 15), { fx: 'fx-supporter' }, 'fx');
    expect(box.querySelector('.zq-seg .on')).toBeNull();
    expect(card(box, 'fx-supporter')?.querySelector('[data-zq="unequip"]')?.getAttribute('data-arg')).toBe('fx');
  });

  it('key tab: the key with its copy button when on, the offer to make one when off', () => {
    const on = shop(at(2026, 12, 15), {}, 'key', 'ZAQ-ABCDE-FGHJK-MNPQR-STVWX');
    expect(on.querySelector('#zq-keytext')?.textContent).toBe('ZAQ-ABCDE-FGHJK-MNPQR-STVWX');
    expect(on.querySelector('[data-zq="copykey"]')?.textContent).toBe('Copy key');
    expect(on.querySelector('.zq-sub')?.textContent).toBe(
      'Use this key on any device (browser, Windows or Android) to get your gems and season progress in every zaqora game you play. Keep it private: anyone with your key gets your things.',
    );
    const off = shop(at(2026, 12, 15), {}, 'key');
    expect(off.querySelector('[data-zq="makekey"]')?.textContent).toBe('Get my zaqora key');
    for (const box of [on, off]) {
      const input = box.querySelector<HTMLInputElement>('input#zq-keyin')!;
      expect(input.getAttribute('placeholder')).toBe('ZAQ-XXXXX-XXXXX-XXXXX-XXXXX');
      expect(input.maxLength).toBe(40);
      expect(box.querySelector('.zq-keyin [data-zq="usekey"]')?.textContent).toBe('Use my key');
    }
  });
});
