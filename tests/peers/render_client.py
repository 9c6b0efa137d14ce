#!/usr/bin/env python3
"""A client of Zarvi's render server, written from its wire protocol alone (standard library only).

The protocol: a local program reads the discovery file "render.json" (in the application-data
folder, $XDG_DATA_HOME/app.zarvi.Desktop or ~/.local/share/app.zarvi.Desktop) for the port and the
access token, connects to 127.0.0.1:<port>, sends one frame (a 4-byte big-endian length, then a
JSON request of at most 1 MiB) and reads one reply frame in the same framing. The server then
closes the connection.

Request keys: token, op ("ping"), toolUrl, toolId, query, format, params (string values only),
outPath. Reply forms, keys written in ascending byte order:
  error    {"error": text, "ok": false}
  ping     {"ok": true, "pid": n, "pong": true, "version": text}
  written  {"ok": true, "path": text, "size": n}
  bytes    {"bytes": base64, "filename": text|null, "ok": true, "size": n}
and, should the server fail to encode a reply, exactly {"ok":false,"error":"could not encode the reply"}.

Usable as a module (RenderClient) or from the shell:
  render_client.py ping
  render_client.py render --tool-id qr-code --param url=https://example.com --out qr.png
"""

import argparse
import base64
import json
import os
import re
import socket
import struct
import sys
from dataclasses import dataclass
from typing import Optional

APP_ID = "app.zarvi.Desktop"
ENDPOINT_FILE = "render.json"
REQUEST_LIMIT = 1048576
ENCODE_FAILURE = b'{"ok":false,"error":"could not encode the reply"}'

FORMS = {
    ("error", "ok"): "error",
    ("ok", "pid", "pong", "version"): "ping",
    ("ok", "path", "size"): "written",
    ("bytes", "filename", "ok", "size"): "bytes",
}


class ProtocolError(Exception):
    """The server said something the protocol does not allow."""


class RenderFailed(Exception):
    """The server answered with the error form."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


@dataclass
class Endpoint:
    pid: int
    port: int
    token: str
    version: str
    raw: bytes


@dataclass
class Reply:
    raw: bytes
    fields: dict
    form: str


def default_endpoint_path(environ=None):
    environ = os.environ if environ is None else environ
    data = environ.get("XDG_DATA_HOME", "")
    if not data or not os.path.isabs(data):
        data = os.path.join(environ["HOME"], ".local", "share")
    return os.path.join(data, APP_ID, ENDPOINT_FILE)


def parse_endpoint(raw):
    """Reads "render.json" and checks it byte for byte against the documented layout."""
    text = raw.decode("utf-8")
    pairs = json.loads(text, object_pairs_hook=lambda items: items)
    keys = [key for key, _ in pairs]
    if keys != ["pid", "port", "token", "version"]:
        raise ProtocolError("render.json has the keys %r" % keys)
    data = dict(pairs)
    if not isinstance(data["pid"], int) or not 0 <= data["pid"] < 2**32:
        raise ProtocolError("pid %r" % data["pid"])
    if not isinstance(data["port"], int) or not 0 < data["port"] < 2**16:
        raise ProtocolError("port %r" % data["port"])
    if not isinstance(data["token"], str) or not re.fullmatch(r"[0-9a-f]{32}", data["token"]):
        raise ProtocolError("token is not 32 lower-case hex characters")
    if not isinstance(data["version"], str):
        raise ProtocolError("version %r" % data["version"])
    expected = '{\n  "pid": %d,\n  "port": %d,\n  "token": %s,\n  "version": %s\n}' % (
        data["pid"], data["port"], json.dumps(data["token"]),
        json.dumps(data["version"], ensure_ascii=False))
    if text != expected:
        raise ProtocolError("render.json is not laid out as documented: %r" % text)
    return Endpoint(data["pid"], data["port"], data["token"], data["version"], raw)


def read_endpoint(path=None):
    with open(path or default_endpoint_path(), "rb") as f:
        return parse_endpoint(f.read())


def frame(body):
    return struct.pack(">I", len(body)) + body


def _recv_exact(sock, count):
    chunks = []
    while count:
        chunk = sock.recv(min(count, 1 << 20))
        if not chunk:
            return None
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


def read_frame(sock):
    """One frame body, or None when the server closed the connection without one."""
    header = _recv_exact(sock, 4)
    if header is None:
        return None
    (length,) = struct.unpack(">I", header)
    body = _recv_exact(sock, length)
    if body is None:
        raise ProtocolError("the reply frame announced %d bytes and ended early" % length)
    return body


def exchange(port, payload, host="127.0.0.1", timeout=120.0, source=None):
    """Sends `payload` (already framed, or any bytes at all) and reads the one reply frame."""
    with socket.create_connection((host, port), timeout=timeout,
                                  source_address=(source, 0) if source else None) as sock:
        sock.sendall(payload)
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass  # the server may have answered and closed already
        return read_frame(sock)


def decode_reply(raw):
    """Parses a reply body, checks its form and that it is compact with keys in byte order."""
    if raw == ENCODE_FAILURE:
        return Reply(raw, {"ok": False, "error": "could not encode the reply"}, "error")
    pairs = json.loads(raw.decode("utf-8"), object_pairs_hook=lambda items: items)
    keys = tuple(key for key, _ in pairs)
    if list(keys) != sorted(keys, key=lambda k: k.encode("utf-8")):
        raise ProtocolError("reply keys are not in byte order: %r" % (keys,))
    form = FORMS.get(keys)
    if form is None:
        raise ProtocolError("reply has the keys %r" % (keys,))
    fields = dict(pairs)
    compact = json.dumps(fields, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
    if compact.encode("utf-8") != raw:
        raise ProtocolError("reply is not compact JSON: %r" % raw)
    if fields["ok"] is not (form != "error"):
        raise ProtocolError("reply form %s with ok %r" % (form, fields["ok"]))
    return Reply(raw, fields, form)


class RenderClient:
    def __init__(self, endpoint, timeout=120.0):
        self.endpoint = endpoint
        self.timeout = timeout

    def request(self, fields, token=True):
        """Sends one request object (the token is added unless token=False) and decodes the reply."""
        body = dict(fields)
        if token:
            body["token"] = self.endpoint.token
        payload = frame(json.dumps(body).encode("utf-8"))
        raw = exchange(self.endpoint.port, payload, timeout=self.timeout)
        if raw is None:
            raise ProtocolError("the server closed the connection without a reply")
        return decode_reply(raw)

    def ping(self):
        reply = self.request({"op": "ping"})
        if reply.form == "error":
            raise RenderFailed(reply.fields["error"])
        if reply.form != "ping":
            raise ProtocolError("a ping was answered with the %s form" % reply.form)
        return reply.fields

    def render(self, tool_url=None, tool_id=None, query=None, format=None, params=None,
               out_path=None):
        """The export's bytes and proposed file name, or (without bytes) the path and size written."""
        fields = {"toolUrl": tool_url, "toolId": tool_id, "query": query, "format": format,
                  "params": params, "outPath": out_path}
        reply = self.request({k: v for k, v in fields.items() if v is not None})
        if reply.form == "error":
            raise RenderFailed(reply.fields["error"])
        if reply.form == "bytes":
            data = base64.b64decode(reply.fields["bytes"], validate=True)
            if len(data) != reply.fields["size"]:
                raise ProtocolError("size %d for %d bytes" % (reply.fields["size"], len(data)))
            return {"bytes": data, "filename": reply.fields["filename"]}
        if reply.form == "written":
            return {"path": reply.fields["path"], "size": reply.fields["size"]}
        raise ProtocolError("a render was answered with the %s form" % reply.form)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Talk to a running Zarvi render server.")
    parser.add_argument("--endpoint", help="path of render.json (default: the application-data folder)")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("ping")
    render = commands.add_parser("render")
    render.add_argument("--tool-url")
    render.add_argument("--tool-id")
    render.add_argument("--query")
    render.add_argument("--format")
    render.add_argument("--param", action="append", default=[], metavar="KEY=VALUE")
    render.add_argument("--out", help="have the server write the export here")
    render.add_argument("--save", help="write the returned bytes here")
    args = parser.parse_args(argv)

    client = RenderClient(read_endpoint(args.endpoint))
    try:
        if args.command == "ping":
            print(json.dumps(client.ping()))
            return 0
        params = dict(p.split("=", 1) if "=" in p else (p, "") for p in args.param) or None
        result = client.render(args.tool_url, args.tool_id, args.query, args.format, params,
                               os.path.abspath(args.out) if args.out else None)
    except RenderFailed as failure:
        print("render failed: " + failure.message, file=sys.stderr)
        return 1
    if "bytes" in result:
        target = args.save or result["filename"] or "render-output"
        with open(target, "wb") as f:
            f.write(result["bytes"])
        print("%d bytes to %s" % (len(result["bytes"]), target))
    else:
        print("%d bytes written to %s" % (result["size"], result["path"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
