#!/usr/bin/python3
"""Opens many WebSocket subscribers on nginx's pub/sub location, then POSTs
one message to its publisher and reports how long after the POST began the
last subscriber had it; with --pid, the origin's resident memory with the
first 10 subscribers and with all of them.
Usage: crowd_subscribers.py --port P --publish URL --body FILE [--clients 5000] [--pid PID]"""

import argparse
import base64
import os
import resource
import selectors
import socket
import time
import urllib.request


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


class Subscriber:
    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        self.buffer = b""
        self.upgraded = False
        self.has_marker = False
        self.first = None  # the first message: the channel's latest
        self.sock.setblocking(False)

    def feed(self, data, marker):
        """Takes bytes; true once a complete text message holding `marker` has arrived."""
        self.buffer += data
        if not self.upgraded:
            if b"\r\n\r\n" not in self.buffer:
                return False
            head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
            if not head.startswith(b"HTTP/1.1 101"):
                raise RuntimeError(head.decode(errors="replace"))
            self.upgraded = True
        while len(self.buffer) >= 2:
            opcode = self.buffer[0] & 0x0F
            length, at = self.buffer[1] & 0x7F, 2
            if length == 126:
                if len(self.buffer) < 4:
                    return False
                length, at = int.from_bytes(self.buffer[2:4], "big"), 4
            elif length == 127:
                if len(self.buffer) < 10:
                    return False
                length, at = int.from_bytes(self.buffer[2:10], "big"), 10
            if len(self.buffer) < at + length:
                return False
            payload, self.buffer = self.buffer[at:at + length], self.buffer[at + length:]
            if self.first is None and opcode == 0x1:
                self.first = payload
            if marker is not None and marker in payload:
                self.has_marker = True
        return self.has_marker


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--body", required=True)
    parser.add_argument("--clients", type=int, default=5000)
    parser.add_argument("--pid", type=int)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, args.clients + 256)), hard))

    selector = selectors.DefaultSelector()
    subscribers = []
    rss = {}

    def drain(seconds, marker=None, until_all=False):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for key, _ in selector.select(timeout=0.05):
                sub = key.data
                try:
                    data = sub.sock.recv(1 << 20)
                except BlockingIOError:
                    continue
                if not data:
                    raise RuntimeError("a subscriber was closed")
                sub.feed(data, marker)
            if until_all and all(s.has_marker for s in subscribers):
                return True
        return False

    for i in range(args.clients):
        sub = Subscriber(args.port, "/ws/dsn")
        subscribers.append(sub)
        selector.register(sub.sock, selectors.EVENT_READ, sub)
        if i + 1 == 10:
            drain(1.0)
            if args.pid:
                rss[10] = resident_kib(args.pid)
        if i % 500 == 499:
            drain(0.05)
    drain(3.0)  # every upgrade answered, the latest message taken
    if not all(s.upgraded for s in subscribers):
        raise RuntimeError("not every subscriber was upgraded")
    if args.pid:
        rss[args.clients] = resident_kib(args.pid)

    # The snapshot the channel holds, as every subscriber got it on joining;
    # without one, the file's.
    snapshot = next((s.first for s in subscribers if s.first and s.first.startswith(b"{")), None)
    if snapshot is None:
        with open(args.body, "rb") as f:
            snapshot = f.read()
    for trial in range(3):
        marker = f"\"crowd-marker-{trial}-{time.monotonic_ns()}\"".encode()
        body = snapshot[:-1] + b',"bench_marker":' + marker + b"}" if snapshot.endswith(b"}") else marker
        for sub in subscribers:
            sub.has_marker = False
        started = time.monotonic()
        request = urllib.request.Request(args.publish, data=body, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()
        done = drain(30.0, marker, until_all=True)
        elapsed = (time.monotonic() - started) * 1000
        got = sum(s.has_marker for s in subscribers)
        print(f"message of {len(body)} bytes: {got}/{len(subscribers)} subscribers had it "
              f"{elapsed:.0f} ms after the POST began{'' if done else ' (not all within 30 s)'}")
    if args.pid:
        print(f"origin resident memory: {rss[10]} KiB with 10 subscribers, {rss[args.clients]} KiB with "
              f"{args.clients}")
    for sub in subscribers:
        sub.sock.close()


if __name__ == "__main__":
    main()
