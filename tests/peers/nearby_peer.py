#!/usr/bin/env python3
"""An independent nearby exchange peer, written from the wire format alone (standard library only).

Frames: a 4-byte big-endian body length, then the body (1 to 131,072 bytes of UTF-8 JSON).
Messages: {"v":1,"kind":"invite","token":T,"exp":MS,"nonce":N}, {"v":1,"kind":"reply","token":T},
{"v":1,"kind":"decline"}. One invite per connection; the answer comes back on the same connection,
or the connection closes without a word.
"""

import json
import socket
import struct
import time

FRAME_LIMIT = 131072


def frame(body):
    return struct.pack(">I", len(body)) + body


def message(**fields):
    return json.dumps(fields, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def invite(token, nonce, exp=None):
    if exp is None:
        exp = int(time.time() * 1000) + 120000
    return message(v=1, kind="invite", token=token, exp=exp, nonce=nonce)


def reply(token):
    return message(v=1, kind="reply", token=token)


def decline():
    return message(v=1, kind="decline")


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def read_frame(sock):
    """The body of one frame, or None when the peer closed without sending one."""
    try:
        header = read_exact(sock, 4)
    except (EOFError, ConnectionResetError):
        return None
    (length,) = struct.unpack(">I", header)
    if length == 0 or length > FRAME_LIMIT:
        raise ValueError("frame length %d out of range" % length)
    return read_exact(sock, length)


def connect(port, timeout=60):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return sock


class Listener:
    """An invited device: accepts one connection at a time on loopback."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(60)
        self.port = self.sock.getsockname()[1]

    def accept(self):
        conn, _ = self.sock.accept()
        conn.settimeout(60)
        return conn

    def close(self):
        self.sock.close()
