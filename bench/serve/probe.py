#!/usr/bin/env python3
# Robustness probe of `orbelin --serve` (release build) against the offline
# stand-in, all on 127.0.0.x, every wait bounded:
#   1. descriptors and CLOSE-WAIT sockets left after 500 keep-alive clients;
#   2. seconds until an idle keep-alive connection is closed;
#   3. seconds until a head trickled a byte every 5 s is closed;
#   4. peak RSS growth, answer and bytes taken for a 64 MiB request body;
#   5. size of the answer to a GET with ~2,600 overlapping byte ranges;
#   6. bytes taken, close code and peak RSS growth for an endless fragmented
#      WebSocket message on /ws/events;
#   7. idle connections one address can open before being turned away, whether
#      another address (127.0.0.2) is still answered, descriptors afterwards.
# Each probe (2 and 3 share one) gets a fresh server and stand-in; RSS and
# descriptors are read from /proc/PID of the server.
# Usage: bench/serve/probe.py [LABEL=ORBELIN[,STANDIN] ...] [--probes 1,4,7] [--json FILE]
#   default: this tree's build/release; with several targets they run one
#   after the other and the figures are printed side by side, e.g.
#   bench/serve/probe.py old=/tmp/orbelin-old,/tmp/orbelin-standin-old \
#       new=build/release/app/orbelin
# Python 3.11, standard library only; Linux (/proc) only.

import argparse
import json
import os
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MiB = 1024 * 1024
HOST = "127.0.0.1"


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", file=sys.stderr, flush=True)


# --- /proc -----------------------------------------------------------------

def fd_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def reset_peak(pid):
    # "5" resets VmHWM to the current RSS.
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def tcp_sockets():
    """(local port, remote port, state, tx_queue, rx_queue) of IPv4 sockets."""
    rows = []
    try:
        with open("/proc/net/tcp") as table:
            next(table)
            for line in table:
                f = line.split()
                local_port = int(f[1].split(":")[1], 16)
                remote_port = int(f[2].split(":")[1], 16)
                tx, rx = (int(x, 16) for x in f[4].split(":"))
                rows.append((local_port, remote_port, f[3], tx, rx))
    except OSError:
        pass
    return rows


def close_wait_count(port):
    return sum(1 for lp, _, st, _, _ in tcp_sockets() if lp == port and st == "08")


def unread_bytes(server_port, client_port):
    """Bytes still queued between client and server: not yet acknowledged by
    the server's kernel plus received there but not read by the server."""
    tx = rx = 0
    for lp, rp, st, t, r in tcp_sockets():
        if lp == client_port and rp == server_port:
            tx += t
        elif lp == server_port and rp == client_port and st != "0A":
            rx += r
    return tx + rx


def wait_io(sock, seconds, write=False):
    """(readable, writable) of `sock` within `seconds`; poll() rather than
    select() since descriptors pass 1,024 here."""
    poller = select.poll()
    poller.register(sock, select.POLLIN | (select.POLLOUT if write else 0))
    events = poller.poll(max(0, int(seconds * 1000)))
    mask = events[0][1] if events else 0
    closed = mask & (select.POLLERR | select.POLLHUP)
    return bool(mask & select.POLLIN or closed), bool(mask & select.POLLOUT or closed)


# --- HTTP ------------------------------------------------------------------

def connect(port, timeout=5.0, source=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    if source:
        sock.bind((source, 0))
    sock.connect((HOST, port))
    return sock


def request(port, method, target, extra=(), body_length=None):
    lines = [f"{method} {target} HTTP/1.1", f"Host: {HOST}:{port}"]
    lines += list(extra)
    if body_length is not None:
        lines.append(f"Content-Length: {body_length}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


class Answer:
    def __init__(self):
        self.status = None   # status line
        self.headers = {}
        self.head_bytes = 0
        self.body_bytes = 0
        self.complete = False
        self.truncated = False
        self.error = None

    @property
    def code(self):
        m = re.match(r"HTTP/1\.[01] (\d{3})", self.status or "")
        return int(m.group(1)) if m else None

    @property
    def total(self):
        return self.head_bytes + self.body_bytes


def read_answer(sock, seconds=10.0, max_body=64 * MiB, pending=b""):
    """Reads one HTTP answer (Content-Length, chunked or until close), counting
    the body without keeping it. Returns (Answer, bytes read past it)."""
    answer = Answer()
    deadline = time.monotonic() + seconds
    buf = bytearray(pending)

    def fill():
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("answer not complete in time")
        sock.settimeout(left)
        data = sock.recv(256 * 1024)
        if not data:
            raise EOFError("closed by the server")
        buf.extend(data)

    def skip_body(need):
        # Drops `need` bytes of body; False once more than max_body came.
        while need > 0:
            if not buf:
                fill()
            take = min(need, len(buf))
            del buf[:take]
            need -= take
            answer.body_bytes += take
            if answer.body_bytes > max_body:
                answer.truncated = True
                return False
        return True

    try:
        while b"\r\n\r\n" not in buf:
            if len(buf) > 64 * 1024:
                raise ValueError("head over 64 KiB")
            fill()
        end = buf.index(b"\r\n\r\n") + 4
        head = bytes(buf[:end]).decode("latin-1").split("\r\n")
        del buf[:end]
        answer.head_bytes = end
        answer.status = head[0]
        for line in head[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                answer.headers[name.strip().lower()] = value.strip()
        if answer.code in (101, 204, 304) or (answer.code or 0) < 200:
            answer.complete = True
            return answer, bytes(buf)
        if "chunked" in answer.headers.get("transfer-encoding", "").lower():
            while True:
                while b"\r\n" not in buf:
                    fill()
                line_end = buf.index(b"\r\n")
                size = int(bytes(buf[:line_end]).split(b";")[0], 16)
                del buf[:line_end + 2]
                answer.head_bytes += line_end + 2
                if size == 0:
                    while b"\r\n\r\n" not in buf and not buf.startswith(b"\r\n"):
                        fill()
                    cut = 2 if buf.startswith(b"\r\n") else buf.index(b"\r\n\r\n") + 4
                    del buf[:cut]
                    answer.complete = True
                    return answer, bytes(buf)
                if not skip_body(size):
                    return answer, b""
                while len(buf) < 2:
                    fill()
                del buf[:2]
                answer.head_bytes += 2
        elif "content-length" in answer.headers:
            if not skip_body(int(answer.headers["content-length"])):
                return answer, b""
            answer.complete = True
            return answer, bytes(buf)
        else:
            while True:
                answer.body_bytes += len(buf)
                buf.clear()
                if answer.body_bytes > max_body:
                    answer.truncated = True
                    return answer, b""
                try:
                    fill()
                except EOFError:
                    answer.complete = True
                    return answer, b""
    except (OSError, EOFError, TimeoutError, ValueError) as e:
        answer.error = f"{type(e).__name__}: {e}"
        return answer, b""


def get(port, target, extra=(), seconds=10.0, max_body=64 * MiB, source=None):
    try:
        with connect(port, source=source) as sock:
            sock.sendall(request(port, "GET", target, extra))
            return read_answer(sock, seconds, max_body)[0]
    except OSError as e:
        answer = Answer()
        answer.error = f"{type(e).__name__}: {e}"
        return answer


def wait_closed(sock, seconds):
    """Seconds until the peer closes `sock` (EOF or reset), None if it is still
    open after `seconds`. Whatever arrives meanwhile is discarded."""
    start = time.monotonic()
    sock.setblocking(False)
    while True:
        left = seconds - (time.monotonic() - start)
        if left <= 0:
            return None
        readable, _ = wait_io(sock, min(left, 1.0))
        if readable:
            try:
                if not sock.recv(65536):
                    return time.monotonic() - start
            except BlockingIOError:
                pass
            except OSError:
                return time.monotonic() - start


def pump(sock, first, chunk, limit, seconds, on_data, linger=3.0):
    """Sends `first` then `chunk` repeatedly (non-blocking) until `limit`
    bytes, a send error or `seconds`; hands what comes back to `on_data`,
    which returns True once nothing more is expected. After sending stops it
    keeps reading for up to `linger` seconds (within `seconds`)."""
    sock.setblocking(False)
    start = time.monotonic()
    deadline = start + seconds
    sent = 0
    out = memoryview(first)
    sending, closed, done = True, False, False
    stop = "time"
    received, rx_end = 0, "open"
    linger_until = None
    while time.monotonic() < deadline:
        if not sending:
            if closed or done:
                break
            if linger_until is None:
                linger_until = min(deadline, time.monotonic() + linger)
            if time.monotonic() >= linger_until:
                break
        readable, writable = wait_io(sock, 0.25, write=sending)
        if readable:
            try:
                data = sock.recv(256 * 1024)
                if not data:
                    closed, rx_end = True, "EOF"
                    if sending:
                        stop = "closed by the server"
                    sending = False
                else:
                    received += len(data)
                    if on_data(data):
                        done = True
            except BlockingIOError:
                pass
            except OSError as e:
                closed, rx_end = True, e.strerror or str(e)
                if sending:
                    stop = f"receive: {e.strerror or e}"
                sending = False
        if sending and writable:
            try:
                while True:
                    n = sock.send(out)
                    sent += n
                    out = out[n:]
                    if not out:
                        if sent >= limit:
                            sending = False
                            stop = "all sent"
                            break
                        out = memoryview(chunk)[: max(0, min(len(chunk), limit - sent))]
            except BlockingIOError:
                pass
            except OSError as e:
                sending = False
                stop = f"send: {e.strerror or e}"
        if done and sending:
            sending = False
            stop = "answered"
    return {"sent": sent, "stop": stop, "closed": closed, "received": received, "rx_end": rx_end,
            "seconds": time.monotonic() - start}


# --- the server under test -------------------------------------------------

class Target:
    def __init__(self, label, orbelin, standin):
        self.label, self.orbelin, self.standin = label, orbelin, standin
        self.work = tempfile.mkdtemp(prefix=f"orbelin-probe-{label}-")
        self.standin_proc = self.server = None
        self.port = None
        self.log_path = os.path.join(self.work, "serve.log")
        self.starts = 0

    def _wait_for(self, path, pattern, seconds, proc):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                with open(path, errors="replace") as f:
                    m = re.search(pattern, f.read())
                if m:
                    return m
            except OSError:
                pass
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError(f"no /{pattern}/ in {path} after {seconds} s:\n{self.tail(path)}")

    def start(self):
        self.starts += 1
        standin_out = os.path.join(self.work, f"standin-{self.starts}.out")
        with open(standin_out, "wb") as out:
            self.standin_proc = subprocess.Popen([self.standin, "--port", "0"], stdout=out,
                                                 stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        line = self._wait_for(standin_out, r"ORBELIN_HORIZONS_URL=\S+.*", 10, self.standin_proc).group(0)
        env = dict(os.environ, NO_COLOR="1", SPDLOG_LEVEL="warn,zenvara_app=info")
        for pair in line.split():
            if "=" in pair:
                name, value = pair.split("=", 1)
                env[name] = value
        with open(self.log_path, "ab") as out:
            out.write(f"---- start {self.starts}\n".encode())
            out.flush()
            self.server = subprocess.Popen([self.orbelin, "--serve", f"{HOST}:0"], env=env,
                                           stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        # The log names the stand-in's addresses first; the server's own comes with "Serving".
        m = self._wait_for(self.log_path, rf"---- start {self.starts}\n(?:.*\n)*?.*Serving Orbelin on "
                           r"http://127\.0\.0\.1:(\d+)", 20, self.server)
        self.port = int(m.group(1))
        # Wait for the catalogue so that /api/missions has its real size.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            answer = get(self.port, "/api/missions", seconds=5)
            if answer.code == 200 and answer.body_bytes > 2:
                break
            time.sleep(0.5)
        log(f"{self.label}: server {self.server.pid} on port {self.port}")

    def alive(self):
        return self.server is not None and self.server.poll() is None

    def stop(self):
        status = None
        for proc in (self.server, self.standin_proc):
            if proc is None or proc.poll() is not None:
                continue
            proc.send_signal(signal.SIGTERM)
        for proc in (self.server, self.standin_proc):
            if proc is None:
                continue
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
        if self.server is not None:
            status = self.server.returncode
        return status

    @staticmethod
    def tail(path, lines=15):
        try:
            with open(path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    @property
    def pid(self):
        return self.server.pid


# --- the probes ------------------------------------------------------------

def probe_keep_alive(t):
    before = fd_count(t.pid)
    ok = failed = 0
    for _ in range(500):
        try:
            with connect(t.port) as sock:
                pending = b""
                for _ in range(2):
                    sock.sendall(request(t.port, "GET", "/api/status"))
                    answer, pending = read_answer(sock, 5, pending=pending)
                    if answer.code == 200 and answer.complete:
                        ok += 1
                    else:
                        failed += 1
                        break
        except OSError:
            failed += 1
    time.sleep(2)
    after = fd_count(t.pid)
    return {
        "keep-alive: fds before": before,
        "keep-alive: fds 2 s after 500 clients": after,
        "keep-alive: CLOSE-WAIT 2 s after": close_wait_count(t.port),
        "keep-alive: answers ok / failed": f"{ok} / {failed}",
    }


def fmt_seconds(value, limit):
    return f"open after {limit} s" if value is None else f"{value:.1f} s"


def probe_idle(t, results):
    try:
        with connect(t.port) as sock:
            sock.sendall(request(t.port, "GET", "/api/status"))
            answer, _ = read_answer(sock, 5)
            if answer.code != 200:
                results["idle keep-alive: closed after"] = f"no answer ({answer.status or answer.error})"
                return
            results["idle keep-alive: closed after"] = fmt_seconds(wait_closed(sock, 45), 45)
    except OSError as e:
        results["idle keep-alive: closed after"] = f"error {e}"


def probe_trickle(t, results):
    key = "trickled head (1 B / 5 s): closed after"
    try:
        with connect(t.port) as sock:
            start = time.monotonic()
            sock.sendall(b"GET / HTTP/1.1\r\nX-A: ")
            sock.setblocking(False)
            reply = bytearray()
            next_byte = start + 5
            sent = 0
            while True:
                now = time.monotonic()
                if now - start >= 45:
                    results[key] = f"open after 45 s ({sent} B sent)"
                    return
                readable, _ = wait_io(sock, max(0.0, min(next_byte, start + 45) - now))
                if readable:
                    try:
                        data = sock.recv(4096)
                    except BlockingIOError:
                        data = None
                    except OSError:
                        data = b""
                    if data == b"":
                        status = reply.split(b"\r\n", 1)[0].decode("latin-1") if reply else "no answer"
                        results[key] = f"{time.monotonic() - start:.1f} s ({status})"
                        return
                    if data and len(reply) < 4096:
                        reply.extend(data)
                if time.monotonic() >= next_byte:
                    try:
                        sock.send(b"a")
                        sent += 1
                    except BlockingIOError:
                        pass
                    except OSError:
                        results[key] = f"{time.monotonic() - start:.1f} s (send failed)"
                        return
                    next_byte += 5
    except OSError as e:
        results[key] = f"error {e}"


def probe_timeouts(t):
    results = {}
    threads = [threading.Thread(target=probe_idle, args=(t, results)),
               threading.Thread(target=probe_trickle, args=(t, results))]
    for th in threads:
        th.start()
    for th in threads:
        th.join(60)
    return results


def probe_body(t):
    rss_before = status_kib(t.pid, "VmRSS")
    reset_peak(t.pid)
    reply = bytearray()
    started = time.monotonic()
    answered_at = []

    def on_data(data):
        if not answered_at:
            answered_at.append(time.monotonic() - started)
        if len(reply) < 65536:
            reply.extend(data[: 65536 - len(reply)])
        return False  # keep reading until the server closes or time runs out

    body = 64 * MiB
    try:
        with connect(t.port) as sock:
            client_port = sock.getsockname()[1]
            head = request(t.port, "POST", "/api/missions", ["Content-Type: application/octet-stream"], body)
            r = pump(sock, head, b"x" * (256 * 1024), len(head) + body, 20, on_data)
            queued = unread_bytes(t.port, client_port) if not r["closed"] else 0
    except OSError as e:
        return {"64 MiB body: answer": f"error {e}"}
    peak = status_kib(t.pid, "VmHWM")
    status = reply.split(b"\r\n", 1)[0].decode("latin-1") if reply else "none"
    if answered_at:
        status += f" (after {answered_at[0]:.1f} s)"
    taken = max(0, r["sent"] - len(head) - queued)
    # Once the server has closed, what its kernel still held unread is unknown:
    # the figure is then what the client's socket accepted.
    bound = "at most " if r["closed"] else ""
    return {
        "64 MiB body: answer": status,
        "64 MiB body: body bytes taken": f"{bound}{taken:,} ({r['stop']}, {r['seconds']:.1f} s)",
        "64 MiB body: peak RSS growth": f"{(peak - rss_before) / 1024:.1f} MiB" if peak and rss_before else "?",
    }


def probe_ranges(t):
    plain = get(t.port, "/api/missions")
    ranges = ",".join(["0-"] * 2630)  # "Range: bytes=" + this is about 7.9 KB
    start = time.monotonic()
    ranged = get(t.port, "/api/missions", [f"Range: bytes={ranges}"], seconds=30, max_body=512 * MiB)
    took = time.monotonic() - start
    size = f"{ranged.total:,} B"
    if ranged.truncated:
        size = f"over {ranged.total:,} B (stopped)"
    if ranged.error:
        size += f" ({ranged.error})"
    return {
        "ranges: plain GET answer": f"{plain.total:,} B ({plain.status})",
        "ranges: 2,630 x '0-' answer": f"{size}, {took:.1f} s",
        "ranges: status line": ranged.status or "none",
    }


def ws_frame(opcode, fin, payload, mask=b"\x5a\x13\xc7\x2e"):
    header = bytearray([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        header.append(0x80 | n)
    elif n < 65536:
        header += bytes([0x80 | 126]) + n.to_bytes(2, "big")
    else:
        header += bytes([0x80 | 127]) + n.to_bytes(8, "big")
    key = (mask * (n // 4 + 1))[:n]
    masked = (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(n, "big")
    return bytes(header) + mask + masked


def probe_websocket(t):
    key = "endless WS message"
    rss_before = status_kib(t.pid, "VmRSS")
    reset_peak(t.pid)
    try:
        sock = connect(t.port)
    except OSError as e:
        return {f"{key}: bytes taken": f"error {e}"}
    with sock:
        client_port = sock.getsockname()[1]
        sock.sendall(request(t.port, "GET", "/ws/events", [
            "Upgrade: websocket", "Connection: Upgrade",
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"]))
        answer, pending = read_answer(sock, 5)
        if answer.code != 101:
            return {f"{key}: bytes taken": f"no upgrade ({answer.status or answer.error})"}
        frames = bytearray()
        seen = {"close": None, "messages": 0}

        def on_data(data):
            frames.extend(data)
            while len(frames) >= 2:
                opcode, n = frames[0] & 0x0F, frames[1] & 0x7F
                at = 2
                if n == 126:
                    if len(frames) < 4:
                        break
                    n, at = int.from_bytes(frames[2:4], "big"), 4
                elif n == 127:
                    if len(frames) < 10:
                        break
                    n, at = int.from_bytes(frames[2:10], "big"), 10
                if len(frames) < at + n:
                    if n > 4 * MiB:
                        frames.clear()  # not something this probe needs to see
                    break
                payload = bytes(frames[at:at + n])
                del frames[:at + n]
                if opcode == 8:
                    seen["close"] = int.from_bytes(payload[:2], "big") if len(payload) >= 2 else "empty"
                    return True
                seen["messages"] += 1
            return False

        on_data(pending)  # what came with the upgrade's answer
        payload = b"a" * (64 * 1024)
        first = ws_frame(0x1, False, payload)
        chunk = ws_frame(0x0, False, payload)
        r = pump(sock, first, chunk, 256 * MiB, 20, on_data, linger=2)
        queued = unread_bytes(t.port, client_port) if not r["closed"] else 0
    peak = status_kib(t.pid, "VmHWM")
    taken = max(0, r["sent"] - queued)
    close = seen["close"]
    bound = "at most " if r["closed"] else ""
    return {
        f"{key}: bytes taken": f"{bound}{taken:,} ({r['stop']}, {r['seconds']:.1f} s)",
        f"{key}: close code": ("none" if close is None else str(close))
        + f" (messages received: {seen['messages']}; read side: {r['rx_end']})",
        f"{key}: peak RSS growth": f"{(peak - rss_before) / 1024:.1f} MiB" if peak and rss_before else "?",
    }


def probe_one_address(t):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard > soft:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    limit = 5000
    poller = select.poll()
    held = {}            # fd -> (socket, connected at, number)
    opened, turned_away, late, answered = 0, 0, 0, 0
    first_away, connect_error = None, None
    closed_sockets = []

    def sweep(wait_ms):
        # A connection turned away is closed at once, without an answer; one
        # closed 10 s or more after it was opened went for being idle.
        nonlocal turned_away, late, answered, first_away
        changed = 0
        for fd, _ in poller.poll(wait_ms):
            sock, since, number = held[fd]
            try:
                sock.setblocking(False)
                data = sock.recv(4096)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data:
                answered += 1
            elif time.monotonic() - since < 10:
                turned_away += 1
                first_away = number if first_away is None else min(first_away, number)
            else:
                late += 1
            poller.unregister(fd)
            del held[fd]
            closed_sockets.append(sock)
            changed += 1
        return changed

    start = time.monotonic()
    try:
        while opened < limit and not turned_away and time.monotonic() - start < 60:
            for _ in range(min(100, limit - opened)):
                try:
                    sock = connect(t.port, timeout=2, source=HOST)
                except OSError as e:
                    connect_error = e.strerror or str(e)
                    break
                opened += 1
                held[sock.fileno()] = (sock, time.monotonic(), opened)
                poller.register(sock, select.POLLIN)
            if connect_error:
                break
            sweep(100)
        # Let the server work through the connections still queued for it.
        settle = time.monotonic()
        quiet_since = time.monotonic()
        while time.monotonic() - settle < 15 and time.monotonic() - quiet_since < 1.5:
            if sweep(250):
                quiet_since = time.monotonic()
        open_fds = fd_count(t.pid)
        other = get(t.port, "/api/status", seconds=5, source="127.0.0.2")
        other_ok = "yes" if other.code == 200 else f"no ({other.status or other.error})"
        local = get(t.port, "/api/status", seconds=5, source=HOST)
        local_ok = "yes" if local.code == 200 else f"no ({local.status or local.error})"
    finally:
        for sock, _, _ in held.values():
            sock.close()
        for sock in closed_sockets:
            sock.close()
    time.sleep(3)
    count = f"{opened - turned_away - late - answered} held of {opened} opened"
    if turned_away:
        count += f"; {turned_away} turned away, the first as #{first_away}"
    else:
        count += "; none turned away"
    if late or answered:
        count += f"; {late} closed later, {answered} answered"
    if connect_error:
        count += f"; connect failed: {connect_error}"
    return {
        "one address: idle connections": count,
        "one address: server fds with them open": open_fds,
        "one address: 127.0.0.2 answered": other_ok,
        "one address: 127.0.0.1 answered": local_ok,
        "one address: server fds 3 s after closing": fd_count(t.pid),
    }


PROBES = {1: probe_keep_alive, 2: probe_timeouts, 3: probe_timeouts, 4: probe_body, 5: probe_ranges,
          6: probe_websocket, 7: probe_one_address}


def run_target(t, chosen):
    """Each probe gets a server (and stand-in) of its own, so that what one
    leaves behind does not change the figures of the next."""
    results = {}
    surprises = []
    exits = []
    for probe in chosen:
        try:
            t.start()
        except Exception as e:
            surprises.append(f"start before {probe.__name__}: {type(e).__name__}: {e}")
            t.stop()
            continue
        if "server RLIMIT_NOFILE" not in results:
            with open(f"/proc/{t.pid}/limits") as limits:
                results["server RLIMIT_NOFILE"] = limits.read().split("Max open files")[1].split()[0]
            results["server RSS after start"] = f"{(status_kib(t.pid, 'VmRSS') or 0) / 1024:.1f} MiB"
        log(f"{t.label}: {probe.__name__}")
        started = time.monotonic()
        try:
            results.update(probe(t))
        except Exception as e:  # one probe failing should not hide the others
            results[probe.__name__] = f"probe failed: {type(e).__name__}: {e}"
        log(f"{t.label}: {probe.__name__} took {time.monotonic() - started:.1f} s")
        if not t.alive():
            surprises.append(f"server died during {probe.__name__} (status {t.server.returncode}):\n"
                             + t.tail(t.log_path))
            results[probe.__name__ + ": server"] = f"died (status {t.server.returncode})"
            t.stop()
            continue
        stopped = time.monotonic()
        status = t.stop()
        exits.append(f"{status} ({time.monotonic() - stopped:.1f} s)")
        if status != 0:
            surprises.append(f"SIGTERM after {probe.__name__}: exit status {status}:\n" + t.tail(t.log_path))
    if exits:
        results["SIGTERM after each probe: status"] = exits[0] if len(set(exits)) == 1 else ", ".join(exits)
    warnings = [line for line in open(t.log_path, errors="replace").read().splitlines()
                if re.search(r"\b(WARN|ERROR|CRITICAL|warning|error|critical)\b", line)
                and "poll failed" not in line] if os.path.exists(t.log_path) else []
    results["server log: warnings/errors"] = len(warnings)
    # The same message once, with how often it came.
    distinct = {}
    for line in warnings:
        text = re.sub(r"127\.0\.0\.1:\d+", "127.0.0.1:PORT", re.sub(r"^\S+Z\s+", "", line))
        distinct[text] = distinct.get(text, 0) + 1
    return results, surprises, [f"{n} x {text}" for text, n in list(distinct.items())[-12:]]


def parse_target(text, root):
    label, _, paths = text.partition("=")
    if not paths:
        label, paths = "orbelin", text
    orbelin, _, standin = paths.partition(",")
    orbelin = os.path.abspath(orbelin)
    if not standin:
        standin = os.path.join(os.path.dirname(os.path.dirname(orbelin)), "tools", "standin", "orbelin-standin")
    return Target(label, orbelin, os.path.abspath(standin))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description="Robustness probe of orbelin --serve.")
    parser.add_argument("targets", nargs="*", metavar="LABEL=ORBELIN[,STANDIN]",
                        help="default: build/release of this tree")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--probes", default="1,2,3,4,5,6,7", help="which probes to run (default: all)")
    args = parser.parse_args()
    targets = [parse_target(x, root) for x in (args.targets or [f"{root}/build/release/app/orbelin"])]
    for t in targets:
        for path in (t.orbelin, t.standin):
            if not os.access(path, os.X_OK):
                sys.exit(f"missing {path}")
    chosen = []
    for n in args.probes.split(","):
        if PROBES[int(n)] not in chosen:
            chosen.append(PROBES[int(n)])
    columns, notes = {}, []
    for t in targets:
        log(f"{t.label}: {t.orbelin} (stand-in {t.standin}); work dir {t.work}")
        results, surprises, warnings = run_target(t, chosen)
        columns[t.label] = results
        for s in surprises:
            notes.append(f"{t.label}: {s}")
        if warnings:
            notes.append(f"{t.label}: last warnings in {t.log_path}:\n  " + "\n  ".join(warnings))
    rows = []
    for results in columns.values():
        rows += [k for k in results if k not in rows]
    labels = list(columns)
    widths = [max(len("probe"), *(len(r) for r in rows))]
    widths += [max(len(l), *(len(str(columns[l].get(r, "-"))) for r in rows)) for l in labels]
    print(" | ".join(h.ljust(w) for h, w in zip(["probe"] + labels, widths)))
    print("-+-".join("-" * w for w in widths))
    for r in rows:
        print(" | ".join(c.ljust(w) for c, w in zip([r] + [str(columns[l].get(r, "-")) for l in labels], widths)))
    for note in notes:
        print("\n" + note)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"columns": columns, "notes": notes}, f, indent=2)


if __name__ == "__main__":
    main()
