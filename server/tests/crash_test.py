"""The service killed with SIGKILL under load loses nothing it answered: every sync and every
daily run answered 200 before the kill is there after a restart.

    python3 crash_test.py SERVICE
"""
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ops_test  # noqa: E402  (its helpers only)

SYNCERS = 12
RUNNERS = 4


def made_id(n):
    """A device-made player id of its own for every n."""
    digits = []
    for _ in range(20):
        digits.append(ops_test.KEY[n % 32])
        n //= 32
    return 'zk_' + ''.join(reversed(digits))


def start(service, data):
    out = open(os.path.join(data, 'out.log'), 'ab')
    proc = subprocess.Popen([service, 'serve', '--listen', '127.0.0.1:0', '--data', data,
                             '--api-rate', '0', '--new-players-per-hour', '0',
                             '--store-threads', '16'],
                            stdout=out, stderr=subprocess.DEVNULL)

    def port():
        with open(os.path.join(data, 'out.log')) as f:
            for line in f.readlines()[::-1]:
                if ' info listening on http://127.0.0.1:' in line:
                    return int(line.rsplit(':', 1)[1])
        return None
    before = open(os.path.join(data, 'out.log')).read().count('listening on')
    ops_test.wait_for(lambda: open(os.path.join(data, 'out.log')).read().count('listening on')
                      > before, 'the service to listen')
    return proc, port()


def post(conn, path, body):
    conn.request('POST', path, body=body, headers={'Content-Type': 'application/json'})
    answer = conn.getresponse()
    return answer.status, answer.read()


def main(service):
    data = tempfile.mkdtemp(prefix='zaqora-crash-')
    open(os.path.join(data, 'out.log'), 'w').close()
    proc, port = start(service, data)
    today = time.strftime('%Y-%m-%d', time.gmtime())
    stop = threading.Event()
    # Per syncing player: the deltas sent, by seq, and the highest seq answered 200.
    sent = [dict() for _ in range(SYNCERS)]
    answered = [0] * SYNCERS
    runs_answered = [[] for _ in range(RUNNERS)]

    def syncer(n):
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
        player, device = made_id(n), ops_test.device_id(n)
        seq = 0
        while not stop.is_set():
            seq += 1
            delta = 1 + seq % 7
            sent[n][seq] = delta
            try:
                status, _ = post(conn, '/api/sync', ops_test.sync_body(player, device, seq, delta))
            except (OSError, http.client.HTTPException):
                return
            if status != 200:
                return
            answered[n] = seq

    def runner(n):
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
        k = 0
        while not stop.is_set():
            k += 1
            player = made_id(10**6 + n * 10**5 + k)
            body = json.dumps({'g': 'zaqpop', 'p': player, 'd': ops_test.device_id(n),
                               'day': today, 'look': 'bubble', 'shots': [{'dx': 0, 'dy': -1}]})
            try:
                status, _ = post(conn, '/api/daily', body)
            except (OSError, http.client.HTTPException):
                return
            if status != 200:
                return
            runs_answered[n].append(player)

    threads = [threading.Thread(target=syncer, args=(n,)) for n in range(SYNCERS)]
    threads += [threading.Thread(target=runner, args=(n,)) for n in range(RUNNERS)]
    for t in threads:
        t.start()
    ops_test.wait_for(lambda: sum(answered) >= 400 and all(runs_answered), 'load to build up')
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    stop.set()
    for t in threads:
        t.join()

    proc, port = start(service, data)
    failures = []
    try:
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=30)
        for n in range(SYNCERS):
            # The answer to a sync carries the balance; delta 0 under the next seq changes nothing.
            top = max(sent[n]) if sent[n] else 0
            player, device = made_id(n), ops_test.device_id(n)
            status, body = post(conn, '/api/sync', ops_test.sync_body(player, device, top + 1, 0))
            gems = json.loads(body)['gems'] if status == 200 else None
            done = sum(sent[n][s] for s in range(1, answered[n] + 1))
            # The request in flight at the kill may or may not have been committed.
            allowed = {done} | ({done + sent[n][answered[n] + 1]}
                                if answered[n] + 1 in sent[n] else set())
            if gems not in allowed:
                failures.append(f'player {n}: {gems} gems after {answered[n]} answered syncs, '
                                f'expected one of {sorted(allowed)}')
        for n, players in enumerate(runs_answered):
            for player in players:
                conn.request('GET', f'/api/daily?g=zaqpop&day={today}&look=bubble&p={player}')
                answer = conn.getresponse()
                board = json.loads(answer.read())
                if answer.status != 200 or board.get('me') is None:
                    failures.append(f'the answered run of {player} is not on the board')
        verify = subprocess.run([service, 'daily', 'verify', '--data', data],
                                capture_output=True, text=True, timeout=120)
        if ' 0 differ from the runs' not in verify.stdout:
            failures.append('the board counts differ from the runs: ' + verify.stdout[-500:])
    finally:
        proc.terminate()
        proc.wait()
    total = sum(answered) + sum(len(p) for p in runs_answered)
    print(f'{sum(answered)} syncs and {sum(len(p) for p in runs_answered)} daily runs answered '
          f'before SIGKILL; {len(failures)} lost or wrong')
    for f in failures[:20]:
        print('FAIL', f)
    if not failures:
        subprocess.run(['rm', '-rf', data])
    return 1 if failures or total == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
