// The daily board as the services show it: sending a finished daily run (or keeping it until a
// connection comes), the Board panel with today's and yesterday's top for the look in play, and
// the player's display name, and the past days of the look (past-days.ts) with practice of them. Whatever waits for the service (a run, a new name) is tried again
// with a growing pause while the page is open, and at once whenever the service answers anything.
// The network calls and their reading live in daily-board.ts.
import { esc } from '../host/escape';
import { loadPracticeBests } from '../host/practice';
import { readText, writeText } from '../host/storage';
import type { ServicesContext } from './context';
import type { WatchedRun } from '../host/types';
import {
  boostersOverCap,
  fetchBoard,
  fetchDays,
  fetchRun,
  KEPT_LINE,
  loadWaiting,
  NAME_MAX,
  nameCount,
  nameProblem,
  outcomeText,
  saveWaiting,
  sendName,
  sendRun,
  stillFresh,
  type BoardAnswer,
  type BoardClient,
  type BoardRow,
  type DaySummary,
  type DailyRun,
  type RunOutcome,
  type RunQuery,
} from './daily-board';
import { deviceId, playerId, systemRandom } from './key';
import { grouped, headHtml, subHtml } from './panels/parts';
import { pastDaysHtml } from './past-days';
import { addRunActions, clearWatchHash } from './run-share';

export type BoardTab = 'today' | 'yesterday' | 'past';

const TAB_NAMES: Record<BoardTab, string> = { today: 'Today', yesterday: 'Yesterday', past: 'Past days' };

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
  /** Sends the runs and the name that waited for a connection; settles when they have been tried. */
  flush(): Promise<void>;
  /** The service answered a request: what waited goes now, and a board it could not get is asked again. */
  answered(): void;
  /** Today's best score on the board of that look, when known. */
  best(look: string): number | null;
  /** The Board panel's markup for the look last played. */
  panelHtml(): string;
  /** Opens the Board panel on a tab (it fetches what it shows). */
  show(tab: BoardTab, look?: string): void;
  /** "Change name": the name typed in the panel. */
  rename(typed: string): void;
  /** "Watch": fetches the run and hands it to the host to replay; a link's run the same way. */
  watch(query: RunQuery, from: 'board' | 'link'): Promise<void>;
}

/** What the player is told when a run cannot be watched. */
export const RUN_GONE = 'That run is not on the board any more.';
export const RUN_OFFLINE = 'The run needs a connection. Try again in a moment.';
export const LINK_BAD = 'That link does not name a run. Here is the map instead.';

/** Waits between tries while something waits for the service: 2 s, doubling, at most 30 s. */
export const RETRY_FIRST_MS = 2_000;
export const RETRY_MAX_MS = 30_000;

/** The name a player chose while the service could not be reached, sent when it answers. */
export const nameWaitKey = (game: string): string => `zaqora.namewait.${game}`;

const NAME_KEPT = 'Kept: your name goes on the board when the connection is back.';

export function createDailyBoard(
  ctx: ServicesContext,
  openPanel: () => void,
  watchRun: (run: WatchedRun) => void = () => {},
): DailyBoardServices {
  const random = systemRandom(ctx.win);
  const client: BoardClient = {
    base: ctx.base,
    game: ctx.game,
    fetch: ctx.fetch,
    player: () => playerId(ctx.store, random),
    device: () => deviceId(ctx.store, random),
  };
  const boards = new Map<string, BoardAnswer | 'loading' | 'offline'>();
  /** The past days of each look, as the service sums them up. */
  const pastDays = new Map<string, DaySummary[] | 'loading' | 'offline'>();
  let tab: BoardTab = 'today';
  let look = 'bubble';
  let nameNote = '';
  /** What the player typed and the board refused: the field keeps it beside the reason. */
  let typed: string | null = null;
  let sending = false;
  let nameSending = false;
  let submitting = false;
  let retryMs = RETRY_FIRST_MS;
  let retryArmed = false;

  const today = () => dayKeyOf(ctx.now());
  const shownDay = () => (tab === 'today' ? today() : dayBefore(today()));
  const boardKey = (day: string, l: string) => `${day}|${l}`;
  const readName = (): string => readText(ctx.store, nameKey(ctx.game)) ?? '';
  // A store that refuses keeps the name for this run only.
  const writeName = (name: string): void => void writeText(ctx.store, nameKey(ctx.game), name);
  const waitingName = (): string => readText(ctx.store, nameWaitKey(ctx.game)) ?? '';
  const boardShowing = () => ctx.isOpen() && ctx.tab() === 'board';
  const rerender = () => {
    if (boardShowing()) ctx.rerender();
  };
  const shownOffline = () =>
    boardShowing() && (tab === 'past' ? pastDays.get(look) === 'offline' : boards.get(boardKey(shownDay(), look)) === 'offline');
  const somethingWaits = () => waitingName() !== '' || loadWaiting(ctx.store, ctx.game).length > 0;

  function keep(run: DailyRun): void {
    const waiting = loadWaiting(ctx.store, ctx.game).filter((r) => stillFresh(r.day, today()));
    waiting.push(run);
    saveWaiting(ctx.store, ctx.game, waiting);
  }

  /** Tries again later, waiting longer after each try the service did not answer. */
  function retryLater(): void {
    if (retryArmed) return;
    retryArmed = true;
    const wait = retryMs;
    retryMs = Math.min(RETRY_MAX_MS, retryMs * 2);
    ctx.win.setTimeout(() => {
      retryArmed = false;
      retry();
    }, wait);
  }

  /** What the last try could not do, tried again: the waiting run and name, and the board on show. */
  function retry(): void {
    if (shownOffline()) {
      if (tab === 'past') pastDays.delete(look);
      else boards.delete(boardKey(shownDay(), look));
      rerender();
    }
    if (somethingWaits()) void flushNow();
  }

  /** Sends the name that waits; 'unanswered' when the service could not be reached. */
  async function sendWaitingName(): Promise<'answered' | 'unanswered' | 'none'> {
    const name = waitingName();
    if (!name || nameSending) return 'none';
    nameSending = true;
    try {
      const answer = await sendName(client, name);
      if (answer === null) return 'unanswered';
      // A name typed while this one was under way waits on.
      if (waitingName() === name) writeText(ctx.store, nameWaitKey(ctx.game), '');
      if ('name' in answer) {
        writeName(answer.name);
        nameNote = 'Saved.';
        boards.clear();
      } else {
        nameNote = answer.error;
        typed = name;
      }
      rerender();
      return 'answered';
    } finally {
      nameSending = false;
    }
  }

  async function flushNow(): Promise<void> {
    if (sending) return;
    sending = true;
    let unanswered = false;
    try {
      // The name first, so the runs after it show it.
      if ((await sendWaitingName()) === 'unanswered') unanswered = true;
      const stored = loadWaiting(ctx.store, ctx.game);
      // Nothing waits: nothing is read from the network or written (loading never writes).
      if (stored.length > 0) {
        const waiting = stored.filter((r) => stillFresh(r.day, today()));
        const left: DailyRun[] = [];
        let ranked = false;
        for (const run of waiting) {
          const outcome = await sendRun(client, run, readName());
          // A refused run will be refused again: only runs that got no answer wait on.
          if (outcome === null) left.push(run);
          else {
            boards.delete(boardKey(run.day, run.look));
            ranked = true;
            // The results card still up says where the run went instead of that it was kept.
            const line = ctx.win.document?.querySelector<HTMLElement>('.results .m3-rank');
            if (line && line.textContent === KEPT_LINE) {
              line.textContent = outcomeText(outcome);
              if (outcome.kind === 'ranked') addRunActions(ctx.win.document, run.day, run.look, outcome.answer.code, ctx.title);
            }
          }
        }
        // Runs kept while these were under way stay with them.
        const sentNow = new Set(waiting.filter((r) => !left.includes(r)).map((r) => JSON.stringify(r)));
        const kept = loadWaiting(ctx.store, ctx.game).filter((r) => !sentNow.has(JSON.stringify(r)) && stillFresh(r.day, today()));
        saveWaiting(ctx.store, ctx.game, kept);
        if (left.length > 0) unanswered = true;
        if (ranked) rerender();
      }
    } finally {
      sending = false;
    }
    if (unanswered) retryLater();
    else retryMs = RETRY_FIRST_MS;
  }

  async function load(day: string, l: string): Promise<void> {
    const key = boardKey(day, l);
    if (boards.get(key) === 'loading') return;
    boards.set(key, 'loading');
    const answer = await fetchBoard(client, day, l);
    boards.set(key, answer ?? 'offline');
    rerender();
    if (!answer && boardShowing()) retryLater();
  }

  async function loadDays(l: string): Promise<void> {
    if (pastDays.get(l) === 'loading') return;
    pastDays.set(l, 'loading');
    const answer = await fetchDays(client, l);
    pastDays.set(l, answer ?? 'offline');
    rerender();
    if (!answer && boardShowing()) retryLater();
  }

  /** The player's practice bests of the look, by day (read only: loading never writes). */
  function practiceBests(l: string): Map<string, number> {
    const mine = new Map<string, number>();
    for (const [key, score] of loadPracticeBests(ctx.store, ctx.game)) {
      const [day, of] = key.split('/');
      if (of === l) mine.set(day, score);
    }
    return mine;
  }

  function pastHtml(): string {
    const days = pastDays.get(look);
    if (!days) void loadDays(look);
    return pastDaysHtml({ today: today(), look, days: days ?? 'loading', mine: practiceBests(look) });
  }

  function rowHtml(rank: number, name: string, score: number, note: string, stars: number, me: boolean, own = false): string {
    // The player's own row below the top is asked for by their id: its rank may be shared.
    const which = own ? 'data-own="1"' : `data-rank="${rank}"`;
    const watch =
      `<button class="zq-btn zq-bwatch" data-zq="watch" data-day="${esc(shownDay())}" data-look="${esc(look)}" ${which}` +
      ` aria-label="Watch ${esc(name)}'s run">Watch</button>`;
    return (
      `<li class="zq-brow${me ? ' zq-me' : ''}"><span class="zq-brank">${rank}</span>` +
      `<span class="zq-bname">${esc(name)}</span>` +
      `<span class="zq-bnote">${note}</span>` +
      `<span class="zq-bscore">${grouped(score)}</span>` +
      `<span class="zq-bstars" aria-label="${stars} stars">${'★'.repeat(stars)}</span>${watch}</li>`
    );
  }

  function rowsHtml(answer: BoardAnswer): string {
    if (answer.top.length === 0) {
      return subHtml(tab === 'yesterday' ? "Nobody played yesterday's level" : 'No runs yet. Be the first!');
    }
    const mine = answer.me;
    // Equal runs share a rank, so the player's own row is the one with their rank, name and score.
    const isMine = (row: BoardRow): boolean =>
      mine !== null && mine.rank === row.rank && mine.name === row.name && mine.score === row.score;
    const rows = answer.top
      .map((row) => {
        const boosters = `${'💣'.repeat(row.bombs)}${'🌈'.repeat(row.rainbows)}`;
        const note = [row.won ? '' : '(lost)', boosters].filter(Boolean).join(' ');
        return rowHtml(row.rank, row.name, row.score, note, row.stars, isMine(row));
      })
      .join('');
    const own =
      mine && !answer.top.some(isMine) ? rowHtml(mine.rank, mine.name, mine.score, '', 0, true, true) : '';
    return `<ol class="zq-board" aria-label="Best runs">${rows}${own}</ol>` + subHtml(`${grouped(answer.played)} played`);
  }

  return {
    async submit(run) {
      look = run.look;
      nameNote = '';
      if (boostersOverCap(run.shots)) {
        return outcomeText({ kind: 'refused', reason: 'more than two of a booster' });
      }
      const text = JSON.stringify(run);
      keep(run);
      retryMs = RETRY_FIRST_MS;
      let outcome: RunOutcome = { kind: 'waiting' };
      submitting = true;
      let sent: RunOutcome | null;
      try {
        sent = await sendRun(client, run, readName());
      } finally {
        submitting = false;
      }
      if (sent !== null) {
        outcome = sent;
        // The card still up can now watch the run on the board and share a link to it.
        if (sent.kind === 'ranked') addRunActions(ctx.win.document, run.day, run.look, sent.answer.code, ctx.title);
        saveWaiting(ctx.store, ctx.game, loadWaiting(ctx.store, ctx.game).filter((r) => JSON.stringify(r) !== text));
        boards.delete(boardKey(run.day, run.look));
        void flushNow();
      } else {
        retryLater();
      }
      return outcomeText(outcome);
    },
    flush: () => flushNow(),
    answered() {
      // The board's own tries answer while they are under way; those are not news.
      if (sending || nameSending || submitting) return;
      let changed = false;
      for (const [key, value] of boards) {
        if (value === 'offline') {
          boards.delete(key);
          changed = true;
        }
      }
      for (const [key, value] of pastDays) {
        if (value === 'offline') {
          pastDays.delete(key);
          changed = true;
        }
      }
      if (changed) rerender();
      if (somethingWaits()) void flushNow();
    },
    best(l) {
      const answer = boards.get(boardKey(today(), l));
      if (answer && typeof answer === 'object' && answer.top.length > 0) return answer.top[0].score;
      if (!answer) void load(today(), l);
      return null;
    },
    panelHtml() {
      const past = tab === 'past';
      const answer = past ? undefined : boards.get(boardKey(shownDay(), look));
      if (!answer && !past) void load(shownDay(), look);
      const body = past
        ? pastHtml()
        : answer === 'offline'
          ? subHtml('The board needs a connection')
          : !answer || answer === 'loading'
            ? subHtml('Loading the board…')
            : rowsHtml(answer);
      const tabs = (['today', 'yesterday', 'past'] as const)
        .map(
          (t) =>
            `<button class="zq-tab${t === tab ? ' on' : ''}" data-zq="board-tab" data-arg="${t}"` +
            ` aria-pressed="${t === tab}">${TAB_NAMES[t]}</button>`,
        )
        .join('');
      const value = typed ?? (waitingName() || readName());
      const count = nameCount(value);
      // A board made for children shows only the friendly names the service gives.
      const friendly = typeof answer === 'object' && answer.friendly;
      // Past days take no runs: the name belongs to the boards of today and yesterday.
      const nameRow = past
        ? ''
        : friendly
        ? subHtml('On this board everyone gets a friendly name')
        : `<div class="zq-bname-row"><label for="zq-name">Your name</label>` +
          `<input id="zq-name" maxlength="40" autocomplete="nickname" value="${esc(value)}" placeholder="3 to ${NAME_MAX} letters"` +
          ` aria-describedby="zq-name-count">` +
          `<button class="zq-btn" data-zq="board-name">Change name</button>` +
          `<span id="zq-name-count" class="zq-count${count.over ? ' over' : ''}">${esc(count.text)}</span></div>` +
          (nameNote ? `<p class="zq-sub zq-name-note" role="status">${esc(nameNote)}</p>` : '');
      return (
        '<div class="zq-panel zq-boardp" role="dialog" aria-label="Daily board">' +
        headHtml('Daily board', null) +
        `<div class="zq-tabs zq-btabs">${tabs}</div>` +
        `<div class="zq-bbody">${body}</div>` +
        nameRow +
        '</div>'
      );
    },
    show(t, l) {
      tab = t;
      if (l) look = l;
      // A newly opened board asks again for what it could not get before.
      const key = boardKey(shownDay(), look);
      if (t === 'past') {
        if (pastDays.get(look) === 'offline') pastDays.delete(look);
      } else if (boards.get(key) === 'offline') boards.delete(key);
      if (l) {
        nameNote = '';
        typed = null;
      }
      void flushNow();
      openPanel();
    },
    async watch(query, from) {
      const got = await fetchRun(client, query);
      if (got.kind === 'run') {
        if (ctx.isOpen()) ctx.close();
        watchRun(got.run);
        return;
      }
      ctx.toast(got.kind === 'offline' ? RUN_OFFLINE : RUN_GONE);
      if (from === 'link') clearWatchHash(ctx.win);
    },
    rename(raw) {
      const problem = nameProblem(raw);
      if (problem) {
        nameNote = problem;
        typed = raw;
        openPanel();
        return;
      }
      const name = raw.trim();
      typed = null;
      if (name === readName() && !waitingName()) {
        nameNote = 'Saved.';
        openPanel();
        return;
      }
      writeText(ctx.store, nameWaitKey(ctx.game), name);
      nameNote = 'Sending your name…';
      openPanel();
      void sendWaitingName().then((result) => {
        if (result === 'answered') return;
        if (result === 'unanswered') {
          nameNote = NAME_KEPT;
          rerender();
        }
        // Unanswered, or another send was under way: the name waits for the next try.
        retryLater();
      });
    },
  };
}
