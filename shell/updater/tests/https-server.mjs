// Loopback test server for the updater: serves the files of one folder over HTTPS with a
// certificate from the test's own authority, plus a plain-HTTP listener that must never be
// reached. Every request is appended to a log so tests can see what was asked for.
//   node https-server.mjs <root> <cert.pem> <key.pem> <log>
// Prints {"https": port, "http": port} once listening; ends when its standard input closes.
import { appendFileSync, readFileSync, statSync } from 'node:fs';
import { createServer as createHttps } from 'node:https';
import { createServer as createHttp } from 'node:http';
import { join, normalize } from 'node:path';

const [root, certFile, keyFile, logFile] = process.argv.slice(2);

function handler(scheme) {
  return (req, res) => {
    appendFileSync(logFile, `${scheme} ${req.method} ${req.url}\n`);
    const path = normalize(decodeURIComponent(new URL(req.url, 'https://x').pathname));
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
    res.writeHead(200, { 'content-length': body.length, 'content-type': 'application/octet-stream' });
    res.end(body);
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
