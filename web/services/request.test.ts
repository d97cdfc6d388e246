import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REQUEST_TIMEOUT_MS, timedFetch } from './request';

describe('requests end after 15 s', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const timers = {
    setTimeout: (run: () => void, ms: number) => setTimeout(run, ms) as unknown as number,
    clearTimeout: (id: number) => clearTimeout(id),
  };

  it('fails a request whose server never answers, and aborts it', async () => {
    let signal: AbortSignal | undefined;
    const fetch = timedFetch((_url, init) => {
      signal = init?.signal ?? undefined;
      return new Promise<Response>(() => undefined);
    }, timers);
    const answer = fetch('/api/sync', { method: 'POST' });
    const outcome = answer.then(
      () => 'answered',
      () => 'failed',
    );
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('failed');
    expect(signal?.aborted).toBe(true);
  });

  it('hands on an answer in time with the caller options, and leaves no timer behind', async () => {
    const seen: (RequestInit | undefined)[] = [];
    const fetch = timedFetch(async (_url, init) => {
      seen.push(init);
      return new Response('{"ok":1}');
    }, timers);
    const response = await fetch('/seasons.json', { cache: 'no-store' });
    expect(await response.json()).toEqual({ ok: 1 });
    expect(seen[0]).toMatchObject({ cache: 'no-store' });
    expect(vi.getTimerCount()).toBe(0);
    expect(seen[0]?.signal?.aborted).toBe(false);
  });

  it('passes a network failure through at once', async () => {
    const fetch = timedFetch(() => Promise.reject(new TypeError('offline')), timers);
    await expect(fetch('/api/hello')).rejects.toThrow('offline');
  });
});
