#!/usr/bin/python3
"""The shipped nginx configuration in front of the real server, on loopback:
the stand-in for the outside services, orbelin-serve-fixture publishing to
nginx's pub/sub module, and nginx run unprivileged from a prefix of its own.
Usage: crowd_test.py SERVE_FIXTURE STANDIN NGINX_CONF. Exits 77 (skipped)
when nginx or its pub/sub module is not installed."""

import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVE_FIXTURE, STANDIN, SITE_CONF = sys.argv[1:4]
del sys.argv[1:4]
LIMIT_S = 30
SKIPPED = 77

NCHAN_PATHS = ["/usr/lib/nginx/modules/ngx_nchan_module.so", "/usr/share/nginx/modules/ngx_nchan_module.so"]
NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
NCHAN = next((p for p in NCHAN_PATHS if os.path.exists(p)), None)


def wait_until(what, check, limit_s=LIMIT_S):
    deadline = time.monotonic() + limit_s
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Process:
    """A child whose standard output and error go to a file."""

    def __init__(self, name, args, directory, env=None):
        self.log_path = os.path.join(directory, name + ".log")
        self.log = open(self.log_path, "wb")
        self.child = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                      env=env)

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for(self, pattern):
        def found():
            if self.child.poll() is not None:
                raise AssertionError(f"ended before {pattern}:\n{self.output()}")
            return re.search(pattern, self.output())
        return wait_until(pattern, found)

    def stop(self):
        if self.child.poll() is None:
            self.child.terminate()
            try:
                self.child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.child.kill()
                self.child.wait()
        self.log.close()
        return self.child.returncode


def request(port, path, method="GET", body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, {k.lower(): v for k, v in answer.getheaders()}, answer.read()
    finally:
        connection.close()


class WebSocketSubscriber:
    """A WebSocket client of its own, reading unmasked text frames."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                           f"Origin: http://127.0.0.1:{port}\r\n\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise AssertionError("closed during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        assert head.startswith(b"HTTP/1.1 101"), head

    def _take(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("socket closed")
            self.buffer += chunk
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def next_text(self):
        """The next text message; control frames are passed over."""
        while True:
            first, second = self._take(2)
            length = second & 0x7F
            if length == 126:
                length = int.from_bytes(self._take(2), "big")
            elif length == 127:
                length = int.from_bytes(self._take(8), "big")
            payload = self._take(length)
            opcode = first & 0x0F
            if opcode == 0x1:
                assert first & 0x80, "fragmented message"
                return payload
            if opcode == 0x8:
                raise AssertionError("closed by the server")

    def close(self):
        self.sock.close()


class EventSourceSubscriber:
    """An EventSource client: the data of each event, lines joined."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nAccept: text/event-stream\r\n\r\n"
                          .encode())
        self.buffer = b""
        head = self._until(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 200"), head
        self.chunked = b"transfer-encoding: chunked" in head.lower()
        self.text = b""
        if not self.chunked:
            self.text, self.buffer = self.buffer, b""

    def _until(self, marker):
        while marker not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("stream closed")
            self.buffer += chunk
        taken, self.buffer = self.buffer.split(marker, 1)
        return taken

    def _more(self):
        if not self.chunked:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("stream closed")
            self.text += chunk
            return
        size = int(self._until(b"\r\n").split(b";")[0], 16)
        while len(self.buffer) < size + 2:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("stream closed")
            self.buffer += chunk
        self.text += self.buffer[:size]
        self.buffer = self.buffer[size + 2:]

    def next_data(self):
        """The data of the next event that has any (comments are passed over)."""
        while True:
            while b"\n\n" not in self.text:
                self._more()
            event, self.text = self.text.split(b"\n\n", 1)
            lines = [line[5:].removeprefix(b" ") for line in event.split(b"\n") if line.startswith(b"data:")]
            if lines:
                return b"\n".join(lines)

    def close(self):
        self.sock.close()


def nginx_conf(directory, public_port, publish_port, origin_port):
    with open(SITE_CONF, encoding="utf-8") as f:
        site = f.read()
    site = (site.replace("127.0.0.1:8080", f"127.0.0.1:{origin_port}")
            .replace("listen 8088;", f"listen 127.0.0.1:{public_port};")
            .replace("127.0.0.1:8089", f"127.0.0.1:{publish_port}")
            .replace("/var/cache/nginx/orbelin", os.path.join(directory, "cache")))
    with open(os.path.join(directory, "orbelin.conf"), "w", encoding="utf-8") as f:
        f.write(site)
    conf = os.path.join(directory, "nginx.conf")
    with open(conf, "w", encoding="utf-8") as f:
        f.write(f"""load_module {NCHAN};
daemon off;
master_process on;
worker_processes 1;
pid {directory}/nginx.pid;
error_log stderr warn;
events {{ worker_connections 1024; }}
http {{
  # Each request nginx sends to the origin, background refreshes included:
  # one line per request, written before the worker answers its next one.
  log_format origin '$request_method $request_uri $upstream_status';
  map $upstream_addr $to_origin {{ '' 0; default 1; }}
  access_log {directory}/origin-requests.log origin if=$to_origin;
  log_subrequest on;
  client_body_temp_path {directory}/client_body;
  proxy_temp_path {directory}/proxy;
  fastcgi_temp_path {directory}/fastcgi;
  uwsgi_temp_path {directory}/uwsgi;
  scgi_temp_path {directory}/scgi;
  include {directory}/orbelin.conf;
}}
""")
    return conf


class Crowd(unittest.TestCase):
    """One origin, one nginx; the origin is stopped by the last test."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orbelin-crowd-")
        os.chmod(cls.dir, 0o755)  # nginx started as root runs its workers as nobody
        cls.standin = Process("standin", [STANDIN], cls.dir)
        match = cls.standin.wait_for(r"ORBELIN_HORIZONS_URL=(\S+) ORBELIN_DSN_URL=(\S+) MISSIONS_CONFIG_URL=(\S+)")
        env = dict(os.environ, NO_COLOR="1", ORBELIN_HORIZONS_URL=match[1], ORBELIN_DSN_URL=match[2],
                   MISSIONS_CONFIG_URL=match[3])
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        cls.public_port, cls.publish_port = free_port(), free_port()
        cls.origin = Process("origin", [SERVE_FIXTURE, "--serve", "127.0.0.1:0", "--dsn-period-ms", "500",
                                        "--publish", f"http://127.0.0.1:{cls.publish_port}/pub",
                                        "--public-origin", f"http://127.0.0.1:{cls.public_port}"], cls.dir, env)
        cls.origin_port = int(cls.origin.wait_for(r"Serving Orbelin on http://127\.0\.0\.1:(\d+)/")[1])
        conf = nginx_conf(cls.dir, cls.public_port, cls.publish_port, cls.origin_port)
        cls.nginx = Process("nginx", [NGINX, "-p", cls.dir, "-c", conf, "-e", "stderr"], cls.dir)
        wait_until("nginx listening", lambda: cls._answers(cls.public_port))

    @staticmethod
    def _answers(port):
        try:
            request(port, "/api/missions")
            return True
        except OSError:
            return False

    @classmethod
    def tearDownClass(cls):
        codes = {name: getattr(cls, name).stop() for name in ("nginx", "origin", "standin") if hasattr(cls, name)}
        for name in ("nginx", "origin", "standin"):
            if hasattr(cls, name) and codes[name] not in (0, -15):
                print(f"{name} exited {codes[name]}:\n{getattr(cls, name).output()}", file=sys.stderr)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_1_a_repeated_api_request_is_answered_from_the_cache(self):
        # The API as the origin marks it (ETag, max-age=10), and the document,
        # which the configuration keeps a few seconds whatever the origin says.
        for path in ("/api/missions", "/"):
            first = request(self.public_port, path)
            second = request(self.public_port, path)
            self.assertEqual(first[0], second[0], path)
            self.assertIn(first[1]["x-cache-status"], ("MISS", "HIT", "EXPIRED", "UPDATING"), path)
            self.assertEqual(second[1]["x-cache-status"], "HIT", path)
            self.assertEqual(first[2], second[2], path)
        self.assertIn("etag", request(self.public_port, "/api/missions")[1])

    def test_2_the_page_is_proxied_and_the_publisher_is_not_public(self):
        status, headers, body = request(self.public_port, "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<html", body.lower())
        self.assertIn("content-security-policy", headers)
        # The public side refuses what the publisher takes.
        self.assertGreaterEqual(request(self.public_port, "/pub/dsn", "POST", b"{}")[0], 400)

    def test_3_what_the_origin_publishes_reaches_both_kinds_of_subscriber(self):
        # The origin's own clients and nchan's get the same bytes.
        own = WebSocketSubscriber(self.origin_port, "/ws/dsn")
        crowd_ws = WebSocketSubscriber(self.public_port, "/ws/dsn")
        crowd_sse = EventSourceSubscriber(self.public_port, "/ws/dsn")
        try:
            seen = set()
            for _ in range(4):
                seen.add(own.next_text())
            # Snapshots change with each refresh: a crowd message must be one the origin sent.
            for subscriber in (crowd_ws.next_text, crowd_sse.next_data):
                message = subscriber()
                json.loads(message)
                deadline = time.monotonic() + LIMIT_S
                while message not in seen and time.monotonic() < deadline:
                    seen.add(own.next_text())
                self.assertIn(message, seen)
        finally:
            for subscriber in (own, crowd_ws, crowd_sse):
                subscriber.close()

    def test_4_a_post_to_the_publisher_reaches_live_and_late_subscribers(self):
        body = json.dumps({"event": "trial", "payload": {"n": time.monotonic_ns()}}).encode()
        live_ws = WebSocketSubscriber(self.public_port, "/ws/events")
        live_sse = EventSourceSubscriber(self.public_port, "/ws/events")
        try:
            live_ws.next_text()  # the latest event so far
            live_sse.next_data()
            status = request(self.publish_port, "/pub/events", "POST", body, {"Content-Type": "application/json"})[0]
            self.assertIn(status, (201, 202))
            self.assertEqual(wait_until("the WebSocket message", lambda: self._next_not_status(live_ws.next_text)),
                             body)
            self.assertEqual(wait_until("the EventSource message", lambda: self._next_not_status(live_sse.next_data)),
                             body)
        finally:
            live_ws.close()
            live_sse.close()

    @staticmethod
    def _next_not_status(read):
        message = read()
        return None if b'"status:updated"' in message else message

    def origin_requests(self, path):
        """The requests for `path` nginx has sent to the origin so far."""
        # A request answered afterwards means the single worker has logged
        # every request it answered before.
        request(self.public_port, "/api/missions")
        with open(os.path.join(self.dir, "origin-requests.log"), encoding="utf-8") as f:
            return [line for line in f if line.split()[1:2] == [path]]

    def test_5_a_burst_of_identical_requests_makes_one_origin_request(self):
        # A key no earlier request used (the origin answers the catalogue
        # whatever the query), so that the burst meets a cold cache; the
        # catalogue must have been fetched, an empty one is never cached.
        path = f"/api/missions?burst={time.monotonic_ns()}"
        catalogue = wait_until("the catalogue at the origin",
                               lambda: (answer := request(self.origin_port, "/api/missions"))[2] != b"[]" and answer)
        self.assertEqual(catalogue[0], 200)
        self.assertEqual(self.origin_requests(path), [])
        burst = 50
        connections = [http.client.HTTPConnection("127.0.0.1", self.public_port, timeout=LIMIT_S)
                       for _ in range(burst)]
        for connection in connections:
            connection.connect()
        start = threading.Barrier(burst)
        answers = [None] * burst

        def fetch(i):
            start.wait(timeout=LIMIT_S)
            connections[i].request("GET", path)
            answer = connections[i].getresponse()
            answers[i] = answer.status, answer.getheader("X-Cache-Status"), answer.read()

        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(burst)]
        try:
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(LIMIT_S)
        finally:
            for connection in connections:
                connection.close()
        self.assertNotIn(None, answers, "unanswered requests")
        self.assertEqual({(status, body) for status, _, body in answers}, {(200, catalogue[2])})
        self.assertEqual([line.split()[2] for line in self.origin_requests(path)], ["200"],
                         "origin requests (status) for the burst")
        # The one that went to the origin; the others waited for its answer.
        statuses = sorted(cache_status for _, cache_status, _ in answers)
        self.assertEqual(statuses, ["HIT"] * (burst - 1) + ["MISS"])

    def test_6_with_the_origin_stopped_cached_pages_still_load(self):
        for path in ("/", "/api/missions"):
            self.assertEqual(request(self.public_port, path)[0], 200)
        self.assertEqual(self.origin.stop(), 0)
        for path in ("/", "/api/missions"):
            status, headers, body = request(self.public_port, path)
            self.assertEqual(status, 200, path)
            self.assertIn(headers["x-cache-status"], ("HIT", "STALE"), path)
            self.assertTrue(body, path)
        # The late subscriber still gets the latest snapshot.
        late = WebSocketSubscriber(self.public_port, "/ws/dsn")
        try:
            json.loads(late.next_text())
        finally:
            late.close()


if __name__ == "__main__":
    if NGINX is None or NCHAN is None:
        print("nginx or its pub/sub module (libnginx-mod-nchan) is not installed: skipped")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
