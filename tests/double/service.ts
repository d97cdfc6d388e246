// A loopback stand-in for the publisher's service host: the seasons file, cloud sync over an
// in-memory player store, the daily hello and the Android update manifest. Its handler plugs
// into tools/serve.mjs as `extra`, so it answers on the page's own origin, which is where the
// web build sends its service paths.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { BUILTIN_SEASONS } from '../../web/services/seasons-builtin';

export type Progress = { pts: number; free: number[]; prem: number[] };
export type Daily = { last: string; step: number; total: number };

/** What the service keeps per player. */
export interface PlayerRecord {
  gems: number;
  inv: string[];
  seasons: Record<string, Progress>;
  daily: Daily;
  seq: number;
}

/** One request as it arrived. */
export interface Received {
  path: string;
  contentType: string;
  body: string;
  /** The body read as JSON, or null when it is not JSON. */
  json: Record<string, unknown> | null;
}

export interface ServiceDouble {
  /** The handler for serveSite's `extra`. */
  handle(req: IncomingMessage, res: ServerResponse): Promise<boolean>;
  players: Map<string, PlayerRecord>;
  syncs: Received[];
  hellos: Received[];
  /** While true every service path fails with 503, as a service that is down. */
  down: boolean;
  /** Served at /updates/zaqpop/android.json. */
  androidManifest: Record<string, unknown>;
  seasons: unknown;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((ok, fail) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => ok(Buffer.concat(chunks).toString('utf8')));
    req.on('error', fail);
  });
}

function parse(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

function json(res: ServerResponse, status: number, value: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' });
  res.end(JSON.stringify(value));
}

export function freshPlayer(): PlayerRecord {
  return { gems: 0, inv: [], seasons: {}, daily: { last: '', step: 0, total: 0 }, seq: 0 };
}

/** Adds what a device sends to the player: delta to the balance, and the union of everything else. */
export function applySync(player: PlayerRecord, request: Record<string, unknown>): void {
  player.gems = Math.max(0, player.gems + num(request.delta));
  player.seq = Math.max(player.seq, num(request.seq));
  if (Array.isArray(request.inv)) {
    for (const id of request.inv) if (typeof id === 'string' && !player.inv.includes(id)) player.inv.push(id);
  }
  if (isObject(request.seasons)) {
    for (const [key, value] of Object.entries(request.seasons)) {
      if (!isObject(value)) continue;
      const mine = (player.seasons[key] ??= { pts: 0, free: [], prem: [] });
      mine.pts = Math.max(mine.pts, num(value.pts));
      for (const column of ['free', 'prem'] as const) {
        const got = value[column];
        if (Array.isArray(got)) for (const i of got) if (typeof i === 'number' && !mine[column].includes(i)) mine[column].push(i);
      }
    }
  }
  const daily = request.daily;
  if (isObject(daily) && typeof daily.last === 'string' && daily.last > player.daily.last) {
    player.daily = { last: daily.last, step: num(daily.step), total: num(daily.total) };
  }
}

export function serviceDouble(game = 'zaqpop'): ServiceDouble {
  const double: ServiceDouble = {
    players: new Map(),
    syncs: [],
    hellos: [],
    down: false,
    androidManifest: { version: '0.3.3', url: 'https://cdn.zaqora.example/zaqpop-0.3.3.zip', sha256: '00'.repeat(32) },
    seasons: BUILTIN_SEASONS,
    async handle(req, res) {
      const path = new URL(req.url ?? '/', 'http://double').pathname;
      const known = ['/seasons.json', '/api/sync', '/api/hello', `/updates/${game}/android.json`];
      if (!known.includes(path)) return false;
      if (double.down) {
        res.writeHead(503).end();
        return true;
      }
      if (req.method === 'GET' && path === '/seasons.json') {
        json(res, 200, double.seasons);
        return true;
      }
      if (req.method === 'GET' && path.startsWith('/updates/')) {
        json(res, 200, double.androidManifest);
        return true;
      }
      if (req.method !== 'POST') {
        res.writeHead(405).end();
        return true;
      }
      const body = await readBody(req);
      const received: Received = { path, contentType: String(req.headers['content-type'] ?? ''), body, json: parse(body) };
      if (path === '/api/hello') {
        double.hellos.push(received);
        res.writeHead(204).end();
        return true;
      }
      double.syncs.push(received);
      const request = received.json;
      if (!request || typeof request.player !== 'string' || request.player === '') {
        json(res, 400, { error: 'no player' });
        return true;
      }
      let player = double.players.get(request.player);
      if (!player) {
        // A device's own new key registers itself; joining a key nobody made is refused.
        if (request.join === true) {
          json(res, 404, { error: 'unknown player' });
          return true;
        }
        player = freshPlayer();
        double.players.set(request.player, player);
      }
      applySync(player, request);
      json(res, 200, { gems: player.gems, inv: player.inv, seasons: player.seasons, daily: player.daily });
      return true;
    },
  };
  return double;
}
