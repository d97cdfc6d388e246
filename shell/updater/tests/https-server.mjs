// Loopback test server for the updater: serves the files of one folder over HTTPS with a
// certificate from the test's own authority, plus a plain-HTTP listener that must never be
// reached. Every request is appended to a log so tests can see what was asked for.
//   node https-server.mjs <root> <cert.pem> <key.pem> <log>
// Prints {"https": port, "http": port} once listening; ends when its standard input closes.
// Query fields shape the answer for tests of the client's limits:
//   delay=<ms>    wait this long before answering
//   chunked=1     send no Content-Length (the body streams in chunks)
//   trickle=<ms>  send the body in 16 KiB pieces this far apart
import { appendFileSync, readFileSync, statSync } from 'node:fs';
import { createServer as createHttps } from 'node:https';
import { createServer as createHttp } from 'node:http';
import { join, normalize } from 'node:path';

const [root, certFile, keyFile, logFile] = process.argv.slice(2);

function handler(scheme) {
  return async (req, res) => {
    appendFileSync(logFile, `${scheme} ${req.method} ${req.url}\n`);
    const address = new URL(req.url, 'https://x');
    const path = normalize(decodeURIComponent(address.pathname));
    const delay = Number(address.searchParams.get('delay') || 0);
    const trickle = Number(address.searchParams.get('trickle') || 0);
    const chunked = address.searchParams.get('chunked') === '1';
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    if (delay > 0) await pause(delay);
    if (res.destroyed) return;
    const file = join(root, path);
    let body;
    try {
      if (!file.startsWith(root) || !statSync(file).isFile()) throw new Error('not a file');
      body = readFileSync(file);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
      return;
    }
    const headers = { 'content-type': 'application/octet-stream' };
    if (!chunked) headers['content-length'] = body.length;
    res.writeHead(200, headers);
    if (trickle <= 0) return res.end(body);
    for (let at = 0; at < body.length && !res.destroyed; at += 16384) {
      res.write(body.subarray(at, at + 16384));
      await pause(trickle);
    }
    res.end();
  };
}

const secure = createHttps({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, handler('https'));
const plain = createHttp(handler('http'));
let listening = 0;
for (const server of [secure, plain]) {
  server.listen(0, '127.0.0.1', () => {
    if (++listening < 2) return;
    process.stdout.write(JSON.stringify({ https: secure.address().port, http: plain.address().port }) + '\n');
  });
}
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
