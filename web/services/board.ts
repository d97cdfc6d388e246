// The daily board as the services show it: sending a finished daily run (or keeping it until a
// connection comes), the Board panel with today's and yesterday's top for the look in play, and
// the player's display name. The network calls and their reading live in daily-board.ts.
import { esc } from '../host/escape';
import { readText, writeText } from '../host/storage';
import type { ServicesContext } from './context';
import {
  boostersOverCap,
  fetchBoard,
  loadWaiting,
  nameProblem,
  outcomeText,
  saveWaiting,
  sendName,
  sendRun,
  stillFresh,
  type BoardAnswer,
  type BoardClient,
  type DailyRun,
  type RunOutcome,
} from './daily-board';
import { deviceId, playerId, systemRandom } from './key';
import { grouped, headHtml, subHtml } from './panels/parts';

export type BoardTab = 'today' | 'yesterday';

export const nameKey = (game: string): string => `zaqora.name.${game}`;

function dayKeyOf(date: Date): string {
  const y = date.getFullYear();
  const m = String(date.getMonth() + 1).padStart(2, '0');
  const d = String(date.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

function dayBefore(day: string): string {
  const t = Date.parse(`${day}T12:00:00Z`) - 86_400_000;
  return new Date(t).toISOString().slice(0, 10);
}

export interface DailyBoardServices {
  /** Sends a finished daily run (or keeps it for later): the results card's line. */
  submit(run: DailyRun): Promise<string>;
  /** Sends the runs that waited for a connection; settles when they have been tried. */
  flush(): Promise<void>;
  /** Today's best score on the board of that look, when known. */
  best(look: string): number | null;
  /** The Board panel's markup for the look last played. */
  panelHtml(gems: number): string;
  /** Opens the Board panel on a tab (it fetches what it shows). */
  show(tab: BoardTab, look?: string): void;
  /** "Change name": the name typed in the panel. */
  rename(typed: string): void;
}

export function createDailyBoard(ctx: ServicesContext, openPanel: () => void): DailyBoardServices {
  const random = systemRandom(ctx.win);
  const client: BoardClient = {
    base: ctx.base,
    game: ctx.game,
    fetch: ctx.fetch,
    player: () => playerId(ctx.store, random),
    device: () => deviceId(ctx.store, random),
  };
  const boards = new Map<string, BoardAnswer | 'loading' | 'offline'>();
  let tab: BoardTab = 'today';
  let look = 'bubble';
  let nameNote = '';
  let sending = false;

  const today = () => dayKeyOf(ctx.now());
  const boardKey = (day: string, l: string) => `${day}|${l}`;
  const readName = (): string => readText(ctx.store, nameKey(ctx.game)) ?? '';
  // A store that refuses keeps the name for this run only.
  const writeName = (name: string): void => void writeText(ctx.store, nameKey(ctx.game), name);

  function keep(run: DailyRun): void {
    const waiting = loadWaiting(ctx.store, ctx.game).filter((r) => stillFresh(r.day, today()));
    waiting.push(run);
    saveWaiting(ctx.store, ctx.game, waiting);
  }

  async function flushNow(): Promise<void> {
    if (sending) return;
    sending = true;
    try {
      const stored = loadWaiting(ctx.store, ctx.game);
      // Nothing waits: nothing is read from the network or written (loading never writes).
      if (stored.length === 0) return;
      const waiting = stored.filter((r) => stillFresh(r.day, today()));
      const left: DailyRun[] = [];
      for (const run of waiting) {
        const outcome = await sendRun(client, run, readName());
        // A refused run will be refused again: only runs that got no answer wait on.
        if (outcome === null) left.push(run);
        else boards.delete(boardKey(run.day, run.look));
      }
      saveWaiting(ctx.store, ctx.game, left);
    } finally {
      sending = false;
    }
  }

  async function load(day: string, l: string): Promise<void> {
    const key = boardKey(day, l);
    if (boards.get(key) === 'loading') return;
    boards.set(key, 'loading');
    const answer = await fetchBoard(client, day, l);
    boards.set(key, answer ?? 'offline');
    if (ctx.isOpen() && ctx.tab() === 'board') ctx.rerender();
  }

  function rowsHtml(answer: BoardAnswer): string {
    if (answer.top.length === 0) return subHtml('No runs yet. Be the first!');
    const mine = answer.me;
    const rows = answer.top
      .map((row) => {
        const me = mine !== null && mine.rank === row.rank ? ' zq-me' : '';
        const boosters = row.bombs + row.rainbows > 0 ? ` · ${'💣'.repeat(row.bombs)}${'🌈'.repeat(row.rainbows)}` : '';
        return (
          `<li class="zq-brow${me}"><span class="zq-brank">${row.rank}</span>` +
          `<span class="zq-bname">${esc(row.name)}</span>` +
          `<span class="zq-bscore">${grouped(row.score)}${row.won ? '' : ' (lost)'}${boosters}</span>` +
          `<span class="zq-bstars" aria-label="${row.stars} stars">${'★'.repeat(row.stars)}</span></li>`
        );
      })
      .join('');
    const own =
      mine && !answer.top.some((row) => row.rank === mine.rank)
        ? `<li class="zq-brow zq-me"><span class="zq-brank">${mine.rank}</span><span class="zq-bname">${esc(mine.name)}</span>` +
          `<span class="zq-bscore">${grouped(mine.score)}</span><span class="zq-bstars"></span></li>`
        : '';
    return `<ol class="zq-board" aria-label="Best runs">${rows}${own}</ol>` + subHtml(`${grouped(answer.played)} played`);
  }

  return {
    async submit(run) {
      look = run.look;
      if (boostersOverCap(run.shots)) {
        return outcomeText({ kind: 'refused', reason: 'more than two of a booster' });
      }
      const text = JSON.stringify(run);
      keep(run);
      let outcome: RunOutcome = { kind: 'waiting' };
      const sent = await sendRun(client, run, readName());
      if (sent !== null) {
        outcome = sent;
        saveWaiting(ctx.store, ctx.game, loadWaiting(ctx.store, ctx.game).filter((r) => JSON.stringify(r) !== text));
        boards.delete(boardKey(run.day, run.look));
        void flushNow();
      }
      return outcomeText(outcome);
    },
    flush: () => flushNow(),
    best(l) {
      const answer = boards.get(boardKey(today(), l));
      if (answer && typeof answer === 'object' && answer.top.length > 0) return answer.top[0].score;
      if (!answer) void load(today(), l);
      return null;
    },
    panelHtml(gems) {
      const day = tab === 'today' ? today() : dayBefore(today());
      const answer = boards.get(boardKey(day, look));
      if (!answer) void load(day, look);
      const body =
        answer === 'offline'
          ? subHtml('The board needs a connection')
          : !answer || answer === 'loading'
            ? subHtml('Loading the board…')
            : rowsHtml(answer);
      const tabs = (['today', 'yesterday'] as const)
        .map(
          (t) =>
            `<button class="zq-tab${t === tab ? ' on' : ''}" data-zq="board-tab" data-arg="${t}"` +
            ` aria-pressed="${t === tab}">${t === 'today' ? 'Today' : 'Yesterday'}</button>`,
        )
        .join('');
      const name = readName();
      // A board made for children shows only the friendly names the service gives.
      const friendly = typeof answer === 'object' && answer.friendly;
      const nameRow = friendly
        ? subHtml('On this board everyone gets a friendly name')
        : `<div class="zq-bname-row"><label for="zq-name">Your name</label>` +
          `<input id="zq-name" maxlength="16" autocomplete="nickname" value="${esc(name)}" placeholder="3 to 16 letters">` +
          `<button class="zq-btn" data-zq="board-name">Change name</button></div>` +
          (nameNote ? subHtml(esc(nameNote)) : '');
      return (
        '<div class="zq-panel" role="dialog" aria-label="Daily board">' +
        headHtml('Daily board', gems) +
        `<div class="zq-tabs">${tabs}</div>` +
        body +
        nameRow +
        '</div>'
      );
    },
    show(t, l) {
      tab = t;
      if (l) look = l;
      void flushNow();
      openPanel();
    },
    rename(typed) {
      const problem = nameProblem(typed);
      if (problem) {
        nameNote = problem;
        openPanel();
        return;
      }
      const name = typed.trim();
      writeName(name);
      nameNote = 'Saved. Your next run shows it.';
      openPanel();
      void sendName(client, name).then((answer) => {
        if (answer && 'name' in answer) {
          nameNote = 'Saved.';
          boards.clear();
        } else if (answer && 'error' in answer) {
          nameNote = answer.error;
        }
        if (ctx.isOpen() && ctx.tab() === 'board') ctx.rerender();
      });
    },
  };
}
