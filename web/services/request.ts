// Every request of the player services ends: one that has not finished 15 s after it was sent
// is cut off and counts as no connection, so a server that accepts and never answers cannot hold
// a sync (and with it the key tab) for the rest of the run.
import type { Fetch } from './context';

export const REQUEST_TIMEOUT_MS = 15_000;

/** The timer half of the page's window. */
export interface RequestTimers {
  setTimeout(run: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

/**
 * The fetch with a deadline: the answer must arrive within `ms` of the call. At the deadline the
 * request is aborted and the caller gets an error, as for a network failure. The deadline is
 * dropped once the answer or a failure is in, so it holds up nothing after a request.
 */
export function timedFetch(fetch: Fetch, timers: RequestTimers, ms = REQUEST_TIMEOUT_MS): Fetch {
  return (input, init = {}) =>
    new Promise<Response>((resolve, reject) => {
      const abort = typeof AbortController === 'function' ? new AbortController() : null;
      const deadline = timers.setTimeout(() => {
        abort?.abort();
        reject(new TypeError(`no answer within ${ms / 1000} s`));
      }, ms);
      const settle = <T>(finish: (value: T) => void) => (value: T) => {
        timers.clearTimeout(deadline);
        finish(value);
      };
      fetch(input, abort ? { ...init, signal: abort.signal } : init).then(settle(resolve), settle(reject));
    });
}
