import { describe, expect, it } from 'vitest';
import type { Publisher } from './publisher';
import { cardShareText, openLink, share, type LinkWindow, type ShareDeps } from './share';
import { moreGamesHtml, openGame, pickPositions, siblingPicks, SIBLINGS } from './siblings';

describe('share texts', () => {
  it.each([
    ['a one-star win', { heading: 'Level 12 complete!', text: 'Level 12 complete! 1,234 Next level', score: '1,234' }, 'Level 12 complete in zaqpop: 1,234. Can you beat me?'],
    ['a title with "!!" loses one "!"', { heading: 'Wow!!', text: 'Wow!! 50', score: '50' }, 'Wow! in zaqpop: 50. Can you beat me?'],
    ['a title ending in "." loses it', { heading: 'So close.', text: 'So close.', score: '' }, 'So close in zaqpop. Can you beat me?'],
    ['a lost level has no score', { heading: 'Out of shots', text: 'Out of shots So close! Still to do', score: '' }, 'Out of shots in zaqpop. Can you beat me?'],
    ['a daily card with a score', { heading: 'Done!', text: 'Today’s DAILY level 3,100', score: '3,100' }, "I finished today's zaqpop daily challenge with 3,100. Can you beat me?"],
    ['a daily card without a score', { heading: 'Out of shots', text: 'Daily level: out of shots', score: '' }, "I finished today's zaqpop daily challenge. Can you beat me?"],
    ['no heading at all', { heading: '', text: '', score: '' }, ' in zaqpop. Can you beat me?'],
  ])('%s', (_name, card, text) => {
    expect(cardShareText(card, 'zaqpop')).toBe(text);
  });
});

describe('sibling games', () => {
  it('on 2026-12-31 shows the games at positions 11, 0, 3 and 6 of the list without this one', () => {
    expect(pickPositions('2026-12-31', 14)).toEqual([11, 0, 3, 6]);
    const others = SIBLINGS.filter((s) => s.id !== 'zaqpop');
    expect(siblingPicks('2026-12-31', 'zaqpop').map((s) => s.id)).toEqual([11, 0, 3, 6].map((i) => others[i].id));
  });

  it('has 15 distinct games with this one among them', () => {
    expect(SIBLINGS).toHaveLength(15);
    expect(new Set(SIBLINGS.map((s) => s.id)).size).toBe(15);
    expect(SIBLINGS.some((s) => s.id === 'zaqpop')).toBe(true);
  });

  it('never picks this game nor the same game twice, on any day of a year', () => {
    for (let day = 0; day < 366; day++) {
      const key = new Date(Date.UTC(2027, 0, 1 + day)).toISOString().slice(0, 10);
      const ids = siblingPicks(key, 'zaqpop').map((s) => s.id);
      expect(ids).toHaveLength(4);
      expect(new Set(ids).size).toBe(4);
      expect(ids).not.toContain('zaqpop');
    }
  });

  it("each tile shows its game's initial on the game's colour", () => {
    const html = moreGamesHtml(new Date(2026, 11, 31, 12), 'zaqpop');
    const tiles = [...html.matchAll(/zq-g-(\w+)"[^>]*><span class="zq-tile"[^>]*>(.)<\/span>/g)].map((m) => [m[1], m[2]]);
    const others = SIBLINGS.filter((s) => s.id !== 'zaqpop');
    expect(tiles).toEqual([11, 0, 3, 6].map((i) => [others[i].id, others[i].id.charAt(3).toUpperCase()]));
  });

  it('drops repeated picks on short lists', () => {
    // Three entries: positions 0, 3 % 3 = 0, … collapse to one.
    expect(pickPositions('2026-12-31', 3)).toEqual([20261231 % 3]);
    expect(pickPositions('2026-12-31', 0)).toEqual([]);
  });
});

const PUBLISHER: Publisher = {
  serviceOrigin: 'https://play.zaqora.example',
  siteOrigin: 'https://www.zaqora.example',
  shareLink: 'https://chat.example/share?text=',
};

describe('opening links', () => {
  function fakeWindow(popup: boolean) {
    const log: string[] = [];
    const opened: { opener: unknown }[] = [];
    const win: LinkWindow = {
      open: (url, target) => {
        log.push(`open ${url} ${target}`);
        if (!popup) return null;
        const w = { opener: 'page' as unknown };
        opened.push(w);
        return w;
      },
      location: { assign: (url) => log.push(`go ${url}`) },
    };
    return { win, log, opened };
  }

  it('on the web opens a detached new context, or the page itself when pop-ups are blocked', () => {
    const allowed = fakeWindow(true);
    openLink('https://x.example/', allowed.win, 'web', null);
    expect(allowed.log).toEqual(['open https://x.example/ _blank']);
    expect(allowed.opened[0].opener).toBeNull();
    const blocked = fakeWindow(false);
    openLink('https://x.example/', blocked.win, 'web', null);
    expect(blocked.log).toEqual(['open https://x.example/ _blank', 'go https://x.example/']);
  });

  it('on Android navigates the page', () => {
    const w = fakeWindow(true);
    openLink('https://x.example/', w.win, 'android', null);
    expect(w.log).toEqual(['go https://x.example/']);
  });

  it('on the desktop asks the shell and never navigates the page, even when the shell refuses', async () => {
    for (const refuse of [false, true]) {
      const w = fakeWindow(true);
      const asked: unknown[] = [];
      openLink('https://x.example/', w.win, 'windows', {
        invoke: (command, args) => {
          asked.push([command, args]);
          return refuse ? Promise.reject('not allowed') : Promise.resolve(null);
        },
      });
      await new Promise((ok) => setTimeout(ok, 0));
      expect(asked).toEqual([['plugin:opener|open_url', { url: 'https://x.example/' }]]);
      expect(w.log).toEqual([]);
    }
  });

  it.each([
    ['web on the service host', 'web', 'play.zaqora.example', '/zaqsolo/'],
    ['web on a local development host', 'web', '127.0.0.1', '/zaqsolo/'],
    ['web on localhost', 'web', 'localhost', '/zaqsolo/'],
    ['web elsewhere', 'web', 'games.other.example', 'https://play.zaqora.example/zaqsolo/'],
    ['the desktop', 'windows', 'zaqpop.localhost', 'link https://www.zaqora.example/games/zaqsolo/'],
    ['Android', 'android', 'localhost', 'link https://www.zaqora.example/games/zaqsolo/'],
  ] as const)('openGame on %s', (_name, platform, hostname, expected) => {
    const log: string[] = [];
    const d = {
      platform,
      publisher: PUBLISHER,
      hostname,
      serviceHost: 'play.zaqora.example',
      go: (url: string) => log.push(url),
      openLink: (url: string) => log.push(`link ${url}`),
    };
    openGame(d, 'zaqsolo');
    openGame(d, '//evil.example');
    expect(log).toEqual([expected]);
  });
});

describe('share', () => {
  function deps(over: Partial<ShareDeps> = {}) {
    const log: string[] = [];
    const d: ShareDeps = {
      game: 'zaqpop',
      title: 'zaqpop',
      platform: 'web',
      publisher: PUBLISHER,
      clipboard: () => ({ writeText: async (t: string) => void log.push(`clip ${t}`) }),
      shareSheet: () => null,
      openLink: (url) => log.push(`link ${url}`),
      toast: (t) => log.push(`toast ${t}`),
      ...over,
    };
    return { d, log };
  }
  const full = 'Beat me! https://play.zaqora.example/zaqpop/';
  const messaging = `link https://chat.example/share?text=${encodeURIComponent(full)}`;
  const toast = 'toast Link copied too, so you can paste it anywhere.';

  it('without a share sheet copies, opens the messaging link and says so', async () => {
    const t = deps();
    await share(t.d, 'Beat me!');
    expect(t.log).toEqual([`clip ${full}`, messaging, toast]);
  });

  it('uses the share sheet on the web; a cancel stops, another failure falls back', async () => {
    const shared: ShareData[] = [];
    const done = deps({ shareSheet: () => async (data) => void shared.push(data) });
    await share(done.d, 'Beat me!');
    expect(shared).toEqual([{ title: 'zaqpop', text: 'Beat me!', url: 'https://play.zaqora.example/zaqpop/' }]);
    expect(done.log).toEqual([`clip ${full}`]);

    const cancelled = deps({ shareSheet: () => () => Promise.reject(new DOMException('cancel', 'AbortError')) });
    await share(cancelled.d, 'Beat me!');
    expect(cancelled.log).toEqual([`clip ${full}`]);

    const failed = deps({ shareSheet: () => () => Promise.reject(new DOMException('no', 'NotAllowedError')) });
    await share(failed.d, 'Beat me!');
    expect(failed.log).toEqual([`clip ${full}`, messaging, toast]);
  });

  it('ignores a refused clipboard, and never offers the share sheet off the web', async () => {
    let offered = false;
    const t = deps({
      platform: 'windows',
      clipboard: () => ({ writeText: () => Promise.reject(new Error('denied')) }),
      shareSheet: () => {
        offered = true;
        return async () => undefined;
      },
    });
    await share(t.d, 'Beat me!');
    expect(offered).toBe(false);
    expect(t.log).toEqual([messaging, toast]);
  });

  it("a run's share carries the link that opens its replay, in the sheet, the clipboard and the messaging link", async () => {
    const run = 'https://play.zaqora.example/zaqpop/#watch=k3m9x0p2q7';
    const shared: ShareData[] = [];
    const sheet = deps({ shareSheet: () => async (data) => void shared.push(data) });
    await share(sheet.d, 'Beat me!', run);
    expect(shared).toEqual([{ title: 'zaqpop', text: 'Beat me!', url: run }]);
    const desktop = deps({ platform: 'windows' });
    await share(desktop.d, 'Beat me!', run);
    expect(desktop.log).toEqual([
      `clip Beat me! ${run}`,
      `link https://chat.example/share?text=${encodeURIComponent(`Beat me! ${run}`)}`,
      toast,
    ]);
  });
});
