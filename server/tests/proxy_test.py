"""zaqora-service as the shipped systemd unit runs it, behind a real nginx on this machine: the
command line is read from server/deploy/zaqora-service.service (only the port, the data folder
and the site folder changed), nginx forwards to it as the README shows, and players reaching
nginx from different addresses (127.0.0.2 and 127.0.0.3, both loopback) are limited apart.
Skipped (77) without nginx.

    python3 proxy_test.py SERVICE [unittest options]
"""
import http.client
import os
import re
import shlex
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVICE = None
HERE = os.path.dirname(os.path.abspath(__file__))
UNIT = os.path.join(HERE, '..', 'deploy', 'zaqora-service.service')
NGINX = '/usr/sbin/nginx'

sys.path.insert(0, HERE)
from waiting import wait_for  # noqa: E402


def unit_command(data, site):
    """The unit's ExecStart as a list, pointed at this test's folders and a free port."""
    with open(UNIT) as f:
        line = next(l for l in f if l.startswith('ExecStart=/'))
    args = shlex.split(line[len('ExecStart='):])
    assert args[0] == '/usr/local/bin/zaqora-service', args[0]
    out = [SERVICE]
    for a in args[1:]:
        a = a.replace('%S/zaqora-service', data).replace('/srv/zaqora/zaqpop', site)
        out.append('127.0.0.1:0' if a == '127.0.0.1:8080' else a)
    return out


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def nginx_conf(work, port, upstream):
    t = os.path.join(work, 'nginx-tmp')
    return f"""daemon off;
master_process on;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log warn;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {t}/body;
  proxy_temp_path {t}/proxy;
  fastcgi_temp_path {t}/fastcgi;
  uwsgi_temp_path {t}/uwsgi;
  scgi_temp_path {t}/scgi;
  server {{
    listen 127.0.0.1:{port};
    location / {{
      proxy_pass http://127.0.0.1:{upstream};
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_set_header X-Forwarded-Proto $scheme;
    }}
  }}
}}
"""


class BehindNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='zaqora-proxy-')
        os.chmod(cls.work, 0o755)
        data = os.path.join(cls.work, 'data')
        site = os.path.join(cls.work, 'site')
        os.makedirs(data)
        os.makedirs(site)
        os.makedirs(os.path.join(cls.work, 'nginx-tmp'))
        with open(os.path.join(site, 'index.html'), 'w') as f:
            f.write('<!doctype html><title>zaqpop</title>\n')
        cls.lines = []
        cls.service = subprocess.Popen(unit_command(data, site), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=cls._read, daemon=True).start()
        line = wait_for(lambda: next((l for l in list(cls.lines) if 'listening on ' in l), None),
                        'the service to listen')
        upstream = int(re.search(r'listening on http://127\.0\.0\.1:(\d+)', line).group(1))
        cls.port = free_port()
        conf = os.path.join(cls.work, 'nginx.conf')
        with open(conf, 'w') as f:
            f.write(nginx_conf(cls.work, cls.port, upstream))
        cls.nginx = subprocess.Popen([NGINX, '-p', cls.work, '-e',
                                      os.path.join(cls.work, 'nginx-error.log'), '-c', conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: cls.answers(), 'nginx to forward to the service')

    @classmethod
    def _read(cls):
        for line in cls.service.stdout:
            cls.lines.append(line)

    @classmethod
    def answers(cls):
        try:
            return cls.get('127.0.0.1', '/healthz')[0] == 200
        except OSError:
            return False

    @classmethod
    def tearDownClass(cls):
        for p in (cls.nginx, cls.service):
            p.terminate()
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
        subprocess.run(['rm', '-rf', cls.work], check=False)

    @classmethod
    def get(cls, source, path, headers=None, conn=None):
        own = conn is None
        c = conn or http.client.HTTPConnection('127.0.0.1', cls.port, timeout=10,
                                               source_address=(source, 0))
        try:
            c.request('GET', path, headers=headers or {})
            r = c.getresponse()
            r.read()
            return r.status, r
        finally:
            if own:
                c.close()

    def test_players_behind_the_proxy_are_limited_apart(self):
        # One player sends API requests as fast as one connection allows until the rate limit
        # answers 429; a second player, through the same nginx, is not refused.
        busy = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10,
                                          source_address=('127.0.0.2', 0))
        statuses = []
        for _ in range(400):
            status, _ = self.get('127.0.0.2', '/api/daily?g=none', conn=busy)
            statuses.append(status)
            if status == 429:
                break
        busy.close()
        self.assertEqual(statuses[-1], 429, 'the busy player was never limited')
        self.assertEqual(statuses[0], 400)
        status, _ = self.get('127.0.0.3', '/api/daily?g=none')
        self.assertEqual(status, 400, 'a second player behind the proxy shared the first one\'s limit')
        # And the busy one is still refused: the limit counts that player, not the proxy.
        status, _ = self.get('127.0.0.2', '/api/daily?g=none')
        self.assertEqual(status, 429)

    def test_a_clients_own_request_id_passed_on_by_nginx_is_not_taken(self):
        # nginx passes a client's X-Request-Id on as it came; the unit does not trust it.
        status, r = self.get('127.0.0.3', '/healthz', {'X-Request-Id': 'chosen-by-client'})
        self.assertEqual(status, 200)
        self.assertRegex(r.getheader('X-Request-Id'), r'^[0-9a-f]{16}$')


if __name__ == '__main__':
    SERVICE = os.path.abspath(sys.argv.pop(1))
    if not os.path.exists(NGINX):
        print('no nginx here: skipped')
        sys.exit(77)
    unittest.main()
