"""zaqora-service as a publisher runs it: metrics, logs, version, backup and restore, a player's
data on request, certificate renewal. Real processes, real sockets, real SQLite, real TLS.

    python3 ops_test.py SERVICE [unittest options]
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import prom_text  # noqa: E402
from waiting import wait_for  # noqa: E402

SERVICE = None
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
RFC3339 = re.compile(r'^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z ')
KEY = '0123456789abcdefghjkmnpqrstvwxyz'


def player_id(n):
    return 'zk_' + ''.join(KEY[(n * 7 + i * 3) % 32] for i in range(20))


def device_id(n):
    return ''.join(KEY[(n * 5 + i) % 32] for i in range(12))


def sync_body(player, device, seq, delta, inv=(), seasons=None, daily=None):
    return json.dumps({'game': 'zaqpop', 'delta': delta, 'seq': seq, 'inv': list(inv),
                       'seasons': seasons or {},
                       'daily': daily or {'last': '', 'step': 0, 'total': 0},
                       'join': False, 'player': player, 'device': device})


def run(*args, stdin=None):
    return subprocess.run([SERVICE, *args], input=stdin, capture_output=True, text=True,
                          timeout=120)


class Service:
    """One `zaqora-service serve` on loopback; its standard output collected line by line."""

    def __init__(self, data, *extra):
        self.lines = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(
            [SERVICE, 'serve', '--listen', '127.0.0.1:0', '--data', data, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        line = wait_for(lambda: self.find('listening on '), 'the service to listen')
        m = re.search(r'listening on (https?)://127\.0\.0\.1:(\d+)', line)
        self.scheme, self.port = m.group(1), int(m.group(2))
        self.metrics_port = None
        if '--metrics-listen' in extra:
            m = re.search(r'metrics on http://127\.0\.0\.1:(\d+)/metrics', self.find('metrics on '))
            self.metrics_port = int(m.group(1))

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip('\n'))

    def find(self, part):
        with self.lock:
            for line in self.lines:
                if part in line:
                    return line
        return None

    def connection(self):
        return http.client.HTTPConnection('127.0.0.1', self.port, timeout=30)

    def sync(self, conn, body):
        conn.request('POST', '/api/sync', body, {'Content-Type': 'application/json'})
        r = conn.getresponse()
        return r.status, r.read(), r

    def scrape(self):
        c = http.client.HTTPConnection('127.0.0.1', self.metrics_port, timeout=30)
        c.request('GET', '/metrics')
        r = c.getresponse()
        body = r.read().decode()
        c.close()
        assert r.status == 200, r.status
        assert r.getheader('Content-Type').startswith('text/plain; version=0.0.4')
        return body

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=60)
        self.reader.join(timeout=10)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=10)
        for f in (self.proc.stdout, self.proc.stderr):
            if not f.closed:
                f.close()


class Folder:
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='zaqora-ops-')
        self.data = os.path.join(self.dir, 'data')
        self.services = []

    def tearDown(self):
        for s in self.services:
            s.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def serve(self, *extra, data=None):
        s = Service(data or self.data, *extra)
        self.services.append(s)
        return s


class VersionTest(unittest.TestCase):
    def test_version_names_the_version_file_and_the_schema(self):
        with open(os.path.join(ROOT, 'VERSION')) as f:
            version = f.readline().strip()
        for args in (['--version'], ['version']):
            out = run(*args)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertRegex(out.stdout, rf'^zaqora-service {re.escape(version)} \(store schema \d+\)\n$')


class MetricsTest(Folder, unittest.TestCase):
    def test_metrics_agree_with_what_a_load_did_and_parse_strictly(self):
        svc = self.serve('--metrics-listen', '127.0.0.1:0', '--api-rate', '200', '--api-burst',
                         '40', '--max-connections', '8')
        # The public listener does not answer for the metrics.
        c = svc.connection()
        c.request('GET', '/metrics')
        self.assertEqual(c.getresponse().status, 404)
        c.close()

        players, rounds = 4, 60
        answered = {}  # status -> count
        gems_added = [0]
        lock = threading.Lock()
        mid = {}

        def client(n):
            conn = svc.connection()
            for seq in range(1, rounds + 1):
                delta = seq % 5 + 1
                status, body, _ = svc.sync(conn, sync_body(player_id(n), device_id(n), seq, delta))
                with lock:
                    answered[status] = answered.get(status, 0) + 1
                    if status == 200:
                        gems_added[0] += delta
                if n == 0 and seq == rounds // 2:
                    mid['text'] = svc.scrape()
            conn.close()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(players)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(set(answered) - {200, 429}, set(), answered)
        self.assertGreater(answered.get(429, 0), 0, 'the load should meet the rate limit')
        self.assertGreater(answered.get(200, 0), 0)

        conn = svc.connection()
        for platform in ('web', 'web', 'windows'):
            conn.request('POST', '/api/hello', json.dumps({'g': 'zaqpop', 'p': platform, 'n': 1}),
                         {'Content-Type': 'text/plain'})
            r = conn.getresponse()
            r.read()
            if r.status == 429:  # the bucket may still be empty after the load
                wait_for(lambda: True, 'nothing')
        conn.close()

        # A connection past the cap is turned away and counted.
        f = prom_text.parse(svc.scrape())
        wait_for(lambda: prom_text.value(prom_text.parse(svc.scrape()),
                                         'zaqora_http_open_connections') == 0,
                 'the load connections to close')
        idle = [socket.create_connection(('127.0.0.1', svc.port)) for _ in range(8)]
        wait_for(lambda: prom_text.value(prom_text.parse(svc.scrape()),
                                         'zaqora_http_open_connections') == 8,
                 'eight open connections')
        extra = socket.create_connection(('127.0.0.1', svc.port))
        extra.settimeout(30)
        turned_away = extra.makefile('rb').read()
        self.assertTrue(turned_away.startswith(b'HTTP/1.1 503 '), turned_away[:80])
        self.assertIn(b'Retry-After: 1', turned_away)
        extra.close()
        for s in idle:
            s.close()

        prom_text.parse(mid['text'])  # the scrape taken under load parses too
        f = prom_text.parse(svc.scrape())
        v = lambda *a, **k: prom_text.value(f, *a, **k)  # noqa: E731
        ok, refused = answered.get(200, 0), answered.get(429, 0)
        self.assertEqual(v('zaqora_syncs_total', result='applied'), ok)
        self.assertEqual(v('zaqora_syncs_total', result='duplicate'), 0)
        self.assertEqual(v('zaqora_refusals_total', reason='rate_limit'), refused + self.hello_refusals(f))
        self.assertEqual(v('zaqora_refusals_total', reason='connection_limit'), 1)
        self.assertEqual(v('zaqora_http_requests_total', route='sync', code='2xx'), ok)
        self.assertEqual(v('zaqora_http_requests_total', route='sync', code='4xx'), refused)
        self.assertEqual(v('zaqora_http_request_duration_seconds', 'zaqora_http_request_duration_seconds_count', route='sync'),
                         ok + refused)
        self.assertEqual(v('zaqora_gems_added_total'), gems_added[0])
        self.assertEqual(v('zaqora_gems_removed_total'), 0)
        self.assertEqual(v('zaqora_players_created_total'), players)
        self.assertEqual(v('zaqora_store_call_duration_seconds', 'zaqora_store_call_duration_seconds_count', call='sync'), ok)
        self.assertEqual(v('zaqora_store_errors_total', call='sync'), 0)
        hellos = v('zaqora_hellos_total', platform='web') + v('zaqora_hellos_total', platform='windows')
        self.assertEqual(hellos + self.hello_refusals(f), 3)
        self.assertGreater(v('process_resident_memory_bytes'), 1e6)
        self.assertGreater(v('process_open_fds'), 3)
        with open(os.path.join(ROOT, 'VERSION')) as fh:
            version = fh.readline().strip()
        self.assertEqual(v('zaqora_build_info', version=version, schema=5), 1)
        # Labels come from small fixed sets: no ids, paths or addresses.
        text = svc.scrape()
        for secret in (player_id(0), '127.0.0.1', '/api/sync'):
            self.assertNotIn(secret, text)
        self.assertEqual(svc.stop(), 0)

    def test_refusals_at_the_edge_and_how_syncs_stood_are_counted(self):
        svc = self.serve('--metrics-listen', '127.0.0.1:0', '--api-rate', '0',
                         '--new-players-per-hour', '1')
        conn = svc.connection()
        statuses = [svc.sync(conn, body)[0] for body in (
            sync_body(player_id(1), device_id(1), 1, 5),   # a new player: applied
            sync_body(player_id(1), device_id(1), 1, 5),   # the same seq again: a duplicate
            sync_body(player_id(1), device_id(1), 3, 2),   # applied
            sync_body(player_id(1), device_id(1), 2, 9),   # below the last seq: stale
            sync_body(player_id(2), device_id(2), 1, 5),   # a second new player this hour
        )]
        self.assertEqual(statuses, [200, 200, 200, 200, 429])
        conn.close()
        raw = socket.create_connection(('127.0.0.1', svc.port))
        raw.sendall(b'POST /api/hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n'
                    b'Content-Length: 3\r\n\r\n0\r\n\r\n')
        self.assertTrue(raw.makefile('rb').read().startswith(b'HTTP/1.1 400 '))
        raw.close()
        f = prom_text.parse(svc.scrape())
        v = lambda *a, **k: prom_text.value(f, *a, **k)  # noqa: E731
        self.assertEqual(v('zaqora_syncs_total', result='applied'), 2)
        self.assertEqual(v('zaqora_syncs_total', result='duplicate'), 1)
        self.assertEqual(v('zaqora_syncs_total', result='stale'), 1)
        self.assertEqual(v('zaqora_refusals_total', reason='new_player_limit'), 1)
        self.assertEqual(v('zaqora_refusals_total', reason='malformed'), 1)
        self.assertEqual(v('zaqora_refusals_total', reason='store_busy'), 0)
        self.assertEqual(v('zaqora_players_created_total'), 1)
        self.assertEqual(svc.stop(), 0)

    @staticmethod
    def hello_refusals(f):
        return prom_text.value(f, 'zaqora_http_requests_total', route='hello', code='4xx')


class StrictParserTest(unittest.TestCase):
    """The parser above must refuse what the format does not allow, or its passes mean little."""

    def test_malformed_expositions_are_refused(self):
        good = '# HELP a_total A.\n# TYPE a_total counter\na_total{x="1"} 3\n'
        prom_text.parse(good)
        bad = [
            'a_total 3\n',  # no TYPE
            '# TYPE a counter\na 1\n',  # counter without _total
            '# TYPE a_total counter\na_total{x="1} 3\n',  # unterminated
            '# TYPE a_total counter\na_total{x="\\q"} 3\n',  # bad escape
            '# TYPE a_total counter\na_total 1\na_total 2\n',  # duplicate series
            '# TYPE a gauge\na 1\n# TYPE b gauge\nb 1\n# TYPE a gauge\n',  # family split
            '# TYPE h histogram\nh_bucket{le="1"} 2\nh_bucket{le="+Inf"} 1\nh_sum 1\nh_count 1\n',
            '# TYPE h histogram\nh_bucket{le="1"} 1\nh_sum 1\nh_count 1\n',  # no +Inf
            '# TYPE h histogram\nh_bucket{le="+Inf"} 2\nh_sum 1\nh_count 1\n',  # count differs
            '# TYPE a gauge\na one\n',
            '# TYPE a gauge\na 1',  # no final newline
        ]
        for text in bad:
            with self.subTest(text=text), self.assertRaises(prom_text.ExpositionError):
                prom_text.parse(text)


class LogTest(Folder, unittest.TestCase):
    def exercise(self, svc):
        """A sync, a hello, a page, an unknown path; returns the answers' request ids."""
        ids = []
        conn = svc.connection()
        _, _, r = svc.sync(conn, sync_body(player_id(9), device_id(9), 1, 5))
        ids.append(r.getheader('X-Request-Id'))
        conn.request('GET', '/nowhere', headers={'X-Request-Id': 'chosen-by-client'})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 404)
        ids.append(r.getheader('X-Request-Id'))
        conn.request('GET', '/healthz')
        r = conn.getresponse()
        r.read()
        ids.append(r.getheader('X-Request-Id'))
        conn.close()
        # A request the parser refuses still gets an id.
        raw = socket.create_connection(('127.0.0.1', svc.port))
        raw.sendall(b'GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n')
        answer = raw.makefile('rb').read().decode('latin-1')
        raw.close()
        self.assertIn('400', answer.split('\r\n')[0])
        ids.append(re.search(r'X-Request-Id: (\S+)', answer).group(1))
        # A client is not a trusted proxy: its own id is replaced.
        self.assertNotEqual(ids[1], 'chosen-by-client')
        for i in ids:
            self.assertRegex(i, r'^[0-9a-f]{16}$')
        self.assertEqual(len(set(ids)), len(ids))
        return ids

    def test_json_log_is_one_object_per_line_with_the_request_fields(self):
        svc = self.serve('--log-format', 'json')
        ids = self.exercise(svc)
        self.assertEqual(svc.stop(), 0)
        objects = [json.loads(line) for line in svc.lines]  # every line parses
        for o in objects:
            self.assertRegex(o['time'], r'^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$')
            self.assertIn(o['level'], ('info', 'warn', 'error'))
            self.assertIsInstance(o['message'], str)
        # Each request is logged once under its id. Requests on different connections may be
        # logged in either order, as each connection's thread writes its own line.
        logged = [o for o in objects if o['message'] == 'request']
        self.assertEqual(sorted(o['request_id'] for o in logged), sorted(ids))
        requests = [next(o for o in logged if o['request_id'] == i) for i in ids]
        sync = requests[0]
        self.assertEqual((sync['method'], sync['route'], sync['status']), ('POST', 'sync', 200))
        self.assertIsInstance(sync['ms'], (int, float))
        self.assertGreater(sync['bytes'], 0)
        self.assertEqual(requests[1]['route'], 'pages')
        self.assertEqual(requests[2]['route'], 'health')
        self.assertTrue(any(o['message'].startswith('listening on http://') for o in objects))
        self.assertEqual(objects[-1]['message'], 'stopped')
        whole = '\n'.join(svc.lines)
        for secret in (player_id(9), device_id(9), '127.0.0.1:' + str(svc.port) + '"', '"gems"'):
            self.assertNotIn(secret, whole.replace('listening on http://127.0.0.1:' + str(svc.port), ''))

    def test_text_log_lines_start_with_a_utc_time_and_go_to_standard_output(self):
        svc = self.serve()
        ids = self.exercise(svc)
        self.assertEqual(svc.stop(), 0)
        self.assertEqual(svc.proc.returncode, 0)
        for line in svc.lines:
            self.assertRegex(line, RFC3339)
        self.assertTrue(any(re.search(r' info POST /api/sync 200 [\d.]+ms \d+B id=' + ids[0] + '$', l)
                            for l in svc.lines), svc.lines)
        self.assertNotIn(player_id(9), '\n'.join(svc.lines))


class BackupTest(Folder, unittest.TestCase):
    def test_a_backup_under_sync_load_restores_the_balances_answered(self):
        svc = self.serve('--api-rate', '0')
        players = 6
        answered = {n: {0: 0} for n in range(players)}  # player -> seq -> gems answered
        done = threading.Event()
        errors = []

        def client(n):
            conn = svc.connection()
            seq = 0
            while not done.is_set() or seq < 5:
                seq += 1
                status, body, _ = svc.sync(conn, sync_body(player_id(n), device_id(n), seq,
                                                           seq % 7 + 1))
                if status != 200:
                    errors.append(status)
                    return
                answered[n][seq] = json.loads(body)['gems']
            conn.close()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(players)]
        for t in threads:
            t.start()
        wait_for(lambda: all(len(a) > 20 for a in answered.values()), 'syncs under way')
        copy = os.path.join(self.dir, 'copy.sqlite3')
        out = run('backup', '--data', self.data, '--to', copy)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertRegex(out.stdout, rf'^backup: {re.escape(copy)} \(\d+ bytes, schema \d+, integrity ok\)\n$')
        at_backup = {n: max(a) for n, a in answered.items()}
        wait_for(lambda: all(max(a) > at_backup[n] + 5 for n, a in answered.items()),
                 'syncs after the backup')
        done.set()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])

        # Restored into a fresh folder, every player's balance is one the service answered, for
        # the device's last applied seq in the copy.
        fresh = os.path.join(self.dir, 'fresh')
        out = run('restore', '--from', copy, '--data', fresh)
        self.assertEqual(out.returncode, 0, out.stderr)
        later = 0
        for n in range(players):
            out = run('players', 'export', player_id(n), '--data', fresh)
            self.assertEqual(out.returncode, 0, out.stderr)
            record = json.loads(out.stdout)
            seq = record['devices'][0]['seq']
            self.assertEqual(record['gems'], answered[n][seq], f'player {n} at seq {seq}')
            self.assertGreaterEqual(seq, 20)
            later += max(answered[n]) > seq
        self.assertEqual(later, players, 'the copy is a moment during the load, not its end')
        self.assertEqual(svc.stop(), 0)

        # The restored store serves: the next sync continues from the copy's balance.
        again = self.serve('--api-rate', '0', data=fresh)
        conn = again.connection()
        seq = json.loads(run('players', 'export', player_id(0), '--data', fresh).stdout)['devices'][0]['seq']
        status, body, _ = again.sync(conn, sync_body(player_id(0), device_id(0), seq + 1, 1000))
        self.assertEqual((status, json.loads(body)['gems']), (200, answered[0][seq] + 1000))
        conn.close()

        # Restore refuses while a service holds the store, and leaves it alone.
        out = run('restore', '--from', copy, '--data', fresh)
        self.assertNotEqual(out.returncode, 0)
        self.assertIn('a service is running', out.stderr)
        self.assertEqual(again.stop(), 0)
        out = run('restore', '--from', copy, '--data', fresh)
        self.assertEqual(out.returncode, 0, out.stderr)
        kept = re.search(r'the replaced store is kept at (\S+)', out.stdout).group(1)
        db = sqlite3.connect(kept)
        self.assertEqual(db.execute('SELECT gems FROM players WHERE id = ?', (player_id(0),)).fetchone()[0],
                         answered[0][seq] + 1000)
        db.close()

    def test_restore_refuses_a_damaged_or_foreign_copy_and_postgres_is_pointed_to_its_tools(self):
        svc = self.serve()
        self.assertEqual(svc.stop(), 0)
        garbage = os.path.join(self.dir, 'garbage.sqlite3')
        with open(garbage, 'wb') as f:
            f.write(b'not a database' * 100)
        newer = os.path.join(self.dir, 'newer.sqlite3')
        shutil.copy(os.path.join(self.data, 'zaqora.sqlite3'), newer)
        db = sqlite3.connect(newer)
        db.execute('PRAGMA user_version = 99')
        db.commit()
        db.close()
        foreign = os.path.join(self.dir, 'foreign.sqlite3')
        db = sqlite3.connect(foreign)
        db.execute('CREATE TABLE t (x)')
        db.commit()
        db.close()
        with open(os.path.join(self.data, 'zaqora.sqlite3'), 'rb') as f:
            before = f.read()
        for copy, says in ((garbage, 'not a readable SQLite database'), (newer, 'newer than'),
                           (foreign, 'not a zaqora-service store'),
                           (os.path.join(self.dir, 'absent'), 'no file')):
            with self.subTest(copy=copy):
                out = run('restore', '--from', copy, '--data', self.data)
                self.assertEqual(out.returncode, 1)
                self.assertIn(says, out.stderr)
        with open(os.path.join(self.data, 'zaqora.sqlite3'), 'rb') as f:
            self.assertEqual(f.read(), before)
        for args in (['backup', '--to', 'x'], ['restore', '--from', 'x']):
            out = run(*args, '--database', 'postgresql://nobody@127.0.0.1:1/none')
            self.assertEqual(out.returncode, 1)
            self.assertIn('pg_dump', out.stderr)
            self.assertIn('pg_restore', out.stderr)


class PlayerDataTest(Folder, unittest.TestCase):
    def test_export_then_delete_then_the_id_is_refused(self):
        svc = self.serve('--api-rate', '0')
        conn = svc.connection()
        p, d = player_id(3), device_id(3)
        seasons = {'winter-2026': {'pts': 40, 'free': [0, 1], 'prem': []}}
        daily = {'last': '2026-12-15', 'step': 2, 'total': 3}
        status, _, _ = svc.sync(conn, sync_body(p, d, 1, 70, ['aurora-board'], seasons, daily))
        self.assertEqual(status, 200)
        status, _, _ = svc.sync(conn, sync_body(p, device_id(4), 3, -20))
        self.assertEqual(status, 200)

        out = run('players', 'export', p, '--data', self.data)
        self.assertEqual(out.returncode, 0, out.stderr)
        record = json.loads(out.stdout)
        self.assertEqual(record['player'], p)
        self.assertEqual(record['gems'], 50)
        self.assertEqual(record['inv'], ['aurora-board'])
        self.assertEqual(record['seasons'], seasons)
        self.assertEqual(record['daily'], daily)
        self.assertEqual(sorted((x['device'], x['seq'], x['applied']) for x in record['devices']),
                         sorted([(d, 1, 70), (device_id(4), 3, -20)]))
        self.assertRegex(record['created'], r'^\d{4}-\d{2}-\d{2}$')
        self.assertEqual(record['name'], '')
        self.assertEqual(record['dailyRuns'], [])

        # The display name and every daily run go into the export too, hidden ones included.
        day = daily_run(conn, p, d, 'Ada')
        self.assertEqual(run('daily', 'hide', '--day', day, '--player', p, '--data', self.data).returncode, 0)
        record = json.loads(run('players', 'export', p, '--data', self.data).stdout)
        self.assertEqual(record['name'], 'Ada')
        self.assertEqual(len(record['dailyRuns']), 1)
        exported = record['dailyRuns'][0]
        self.assertEqual({k: exported[k] for k in ('game', 'day', 'look', 'hidden', 'shots')},
                         {'game': 'zaqpop', 'day': day, 'look': 'bubble', 'hidden': True,
                          'shots': [{'dx': 0, 'dy': -1}]})
        for field in ('score', 'won', 'stars', 'bombs', 'rainbows', 'arrived'):
            self.assertIn(field, exported)
        self.assertRegex(exported['code'], r'^[a-z0-9]{10}$')

        out = run('players', 'delete', p, '--data', self.data, stdin='no\n')
        self.assertEqual(out.returncode, 1)
        self.assertIn('nothing deleted', out.stderr)
        self.assertEqual(run('players', 'export', p, '--data', self.data).returncode, 0)

        # The key as the game shows it names the same player.
        shown = 'ZAQ-' + '-'.join(p[3:].upper()[i:i + 5] for i in range(0, 20, 5))
        out = run('players', 'export', shown, '--data', self.data)
        self.assertEqual(json.loads(out.stdout), record)

        out = run('players', 'delete', shown.lower().replace('-', ''), '--yes', '--data', self.data)
        self.assertEqual(out.returncode, 0, out.stderr)
        out = run('players', 'export', p, '--data', self.data)
        self.assertEqual(out.returncode, 1)
        self.assertIn('no player', out.stderr)
        # The device-made id is now refused as unknown, not made again.
        status, body, _ = svc.sync(conn, sync_body(p, d, 2, 5))
        self.assertEqual(status, 404, body)
        self.assertEqual(run('players', 'show', p, '--data', self.data).returncode, 1)
        # Other players are untouched.
        status, _, _ = svc.sync(conn, sync_body(player_id(5), device_id(5), 1, 5))
        self.assertEqual(status, 200)
        conn.close()
        self.assertEqual(svc.stop(), 0)
        # Nothing of the player is left in the file but the hash that keeps the id refused.
        with open(os.path.join(self.data, 'zaqora.sqlite3'), 'rb') as f:
            self.assertNotIn(p.encode(), f.read())


def daily_run(conn, player, device, name=None, look='bubble'):
    """Sends one straight-up shot as today's daily run; answers the day and the service's answer."""
    day = time.strftime('%Y-%m-%d', time.gmtime())
    body = {'g': 'zaqpop', 'p': player, 'd': device, 'day': day, 'look': look,
            'shots': [{'dx': 0, 'dy': -1}]}
    if name is not None:
        body['name'] = name
    conn.request('POST', '/api/daily', json.dumps(body), {'Content-Type': 'application/json'})
    r = conn.getresponse()
    answer = json.loads(r.read())
    assert r.status == 200, (r.status, answer)
    daily_run.answer = answer
    return day


def board(conn, day, look='bubble'):
    conn.request('GET', f'/api/daily?g=zaqpop&day={day}&look={look}')
    r = conn.getresponse()
    body = json.loads(r.read())
    assert r.status == 200, body
    return body


class ModerationTest(Folder, unittest.TestCase):
    def test_a_fresh_data_folder_starts_with_the_starter_files_and_keeps_the_publishers(self):
        svc = self.serve()
        for name in ('daily-deny.txt', 'seasons.json', 'names.key'):
            self.assertTrue(os.path.exists(os.path.join(self.data, name)), name)
        self.assertEqual(os.stat(os.path.join(self.data, 'names.key')).st_mode & 0o777, 0o600)
        with open(os.path.join(ROOT, 'server', 'deploy', 'daily-deny.txt')) as f:
            starter = f.read()
        with open(os.path.join(self.data, 'daily-deny.txt')) as f:
            self.assertEqual(f.read(), starter)
        self.assertTrue(svc.find('wrote the starter deny list'))
        conn = svc.connection()
        conn.request('GET', '/seasons.json')
        r = conn.getresponse()
        self.assertEqual(r.status, 200)
        self.assertEqual(json.loads(r.read())['v'], 1)
        conn.close()
        with open(os.path.join(self.data, 'names.key')) as f:
            key = f.read()
        self.assertEqual(svc.stop(), 0)
        # The publisher's own files are never overwritten.
        with open(os.path.join(self.data, 'daily-deny.txt'), 'w') as f:
            f.write('only this\n')
        svc = self.serve()
        with open(os.path.join(self.data, 'daily-deny.txt')) as f:
            self.assertEqual(f.read(), 'only this\n')
        with open(os.path.join(self.data, 'names.key')) as f:
            self.assertEqual(f.read(), key)
        self.assertEqual(svc.stop(), 0)

    def test_the_publisher_finds_a_player_on_the_board_and_renames_or_clears_the_name(self):
        svc = self.serve('--api-rate', '0')
        conn = svc.connection()
        p, q = player_id(7), player_id(8)
        # What new players tried: refused by the starter list, the run still ranked.
        day = daily_run(conn, p, device_id(7), 'FuckYou')
        self.assertEqual(daily_run.answer['nameRefused'], 'name is not allowed on the board')
        self.assertEqual(daily_run.answer['rank'], 1)
        shown = board(conn, day)['top'][0]['name']
        self.assertRegex(shown, r'^Player [0-9a-z]{4}$')
        self.assertNotEqual(shown, 'Player ' + p[-4:], 'the default name shows none of the id')
        daily_run(conn, q, device_id(8), 'Nice Name')

        out = run('daily', 'top', '--day', day, '--look', 'bubble', '--data', self.data)
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = [l for l in out.stdout.splitlines() if p in l or q in l]
        self.assertEqual(len(rows), 2, out.stdout)
        self.assertIn(shown, next(l for l in rows if p in l))
        self.assertIn('Nice Name', next(l for l in rows if q in l))

        out = run('daily', 'name', '--player', q, '--set', 'Shit Head', '--data', self.data)
        self.assertEqual(out.returncode, 2)
        self.assertIn('not allowed', out.stderr)
        out = run('daily', 'name', '--player', q, '--set', 'Bob', '--data', self.data)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual({r['name'] for r in board(conn, day)['top']}, {shown, 'Bob'})
        out = run('daily', 'name', '--player', q, '--clear', '--data', self.data)
        self.assertEqual(out.returncode, 0, out.stderr)
        names = {r['name'] for r in board(conn, day)['top']}
        self.assertNotIn('Bob', names)
        self.assertTrue(all(re.match(r'^Player [0-9a-z]{4}$', n) for n in names), names)
        self.assertEqual(run('daily', 'name', '--player', q, '--data', self.data).returncode, 2)
        self.assertEqual(run('daily', 'name', '--player', player_id(30), '--clear',
                             '--data', self.data).returncode, 1)
        # A name added to the list later leaves the board at once.
        daily_run(conn, q, device_id(8), 'Gravy Boat')
        self.assertIn('Gravy Boat', {r['name'] for r in board(conn, day)['top']})
        with open(os.path.join(self.data, 'daily-deny.txt'), 'a') as f:
            f.write('gravy\n')
        self.assertNotIn('Gravy Boat', {r['name'] for r in board(conn, day)['top']})
        conn.close()
        self.assertEqual(svc.stop(), 0)


def openssl(*args):
    subprocess.run(['openssl', *args], check=True, capture_output=True, timeout=60)


class CertificateTest(Folder, unittest.TestCase):
    def make_pki(self):
        d = self.dir
        openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                '-keyout', f'{d}/ca.key', '-out', f'{d}/ca.pem', '-days', '2', '-subj', '/CN=test ca')
        for name in ('a', 'b'):
            openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                    '-keyout', f'{d}/{name}.key', '-out', f'{d}/{name}.csr', '-subj', f'/CN=cert {name}')
            with open(f'{d}/ext', 'w') as f:
                f.write('subjectAltName=IP:127.0.0.1\n')
            openssl('x509', '-req', '-in', f'{d}/{name}.csr', '-CA', f'{d}/ca.pem', '-CAkey',
                    f'{d}/ca.key', '-CAcreateserial', '-out', f'{d}/{name}.pem', '-days', '2',
                    '-extfile', f'{d}/ext')

    def connect(self, port):
        ctx = ssl.create_default_context(cafile=f'{self.dir}/ca.pem')
        conn = http.client.HTTPSConnection('127.0.0.1', port, context=ctx, timeout=30)
        conn.connect()
        return conn

    @staticmethod
    def common_name(conn):
        subject = dict(x[0] for x in conn.sock.getpeercert()['subject'])
        return subject['commonName']

    @staticmethod
    def healthy(conn):
        conn.request('GET', '/healthz')
        r = conn.getresponse()
        r.read()
        return r.status

    def test_sighup_serves_a_renewed_certificate_to_new_connections_and_keeps_open_ones(self):
        self.make_pki()
        cert, key = f'{self.dir}/tls.pem', f'{self.dir}/tls.key'
        shutil.copy(f'{self.dir}/a.pem', cert)
        shutil.copy(f'{self.dir}/a.key', key)
        svc = self.serve('--tls-cert', cert, '--tls-key', key)
        self.assertEqual(svc.scheme, 'https')
        old = self.connect(svc.port)
        self.assertEqual((self.common_name(old), self.healthy(old)), ('cert a', 200))

        shutil.copy(f'{self.dir}/b.pem', cert)
        shutil.copy(f'{self.dir}/b.key', key)
        svc.proc.send_signal(signal.SIGHUP)
        wait_for(lambda: svc.find('SIGHUP: reloaded'), 'the reload')
        new = self.connect(svc.port)
        self.assertEqual((self.common_name(new), self.healthy(new)), ('cert b', 200))
        # The connection opened before the renewal carries on, on its own certificate.
        self.assertEqual((self.common_name(old), self.healthy(old)), ('cert a', 200))
        new.close()

        # A broken pair (b's certificate with a's key) is refused; b stays in use.
        shutil.copy(f'{self.dir}/a.key', key)
        svc.proc.send_signal(signal.SIGHUP)
        line = wait_for(lambda: svc.find('SIGHUP: kept the certificate in use'), 'the refusal')
        self.assertRegex(line, r'key values mismatch|does not belong')
        again = self.connect(svc.port)
        self.assertEqual((self.common_name(again), self.healthy(again)), ('cert b', 200))
        again.close()
        self.assertEqual(self.healthy(old), 200)
        old.close()
        self.assertEqual(svc.stop(), 0)

    def test_sighup_without_tls_is_logged_and_the_service_keeps_running(self):
        svc = self.serve()
        svc.proc.send_signal(signal.SIGHUP)
        wait_for(lambda: svc.find('SIGHUP: no certificate to reload'), 'the log line')
        c = svc.connection()
        self.assertEqual(self.healthy(c), 200)
        c.close()
        self.assertEqual(svc.stop(), 0)


if __name__ == '__main__':
    SERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
