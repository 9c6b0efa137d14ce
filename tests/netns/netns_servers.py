#!/usr/bin/env python3
"""The servers of the test network, run inside the namespace by netns_run.py.

  netns_servers.py --state-dir DIR

Starts the HTTPS and HTTP servers, the counting listeners and the stub DNS server of
netns_network.py, each listener with its own accept thread and each connection on its own thread,
then prints "ready" on standard output. Runs until it is ended by a signal. Logs, all in DIR:
  requests.log     one JSON line per HTTP(S) request
  connections.log  "ADDRESS PORT" per connection accepted by a counting listener
  dns.log          "NAME TYPE" per DNS question
  servers.log      errors of single connections (the servers carry on)

Responses are written by hand on the socket, so that tests can ask for odd headers and raw bytes.
"""

import argparse
import hashlib
import http
import json
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import traceback
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netns_certs  # noqa: E402
import netns_network as net  # noqa: E402

MAX_HEAD = 1 << 20
IO_TIMEOUT = 120
BLOCK = 1 << 16
# One block of the /bytes pattern (byte i = i % 256); BLOCK is a multiple of 256, so every block
# of the body starts the pattern afresh.
PATTERN = bytes(i % 256 for i in range(BLOCK))


class LineLog:
    """An append-only log file shared by the server threads, flushed per line."""

    def __init__(self, path):
        self._file = open(path, "ab", buffering=0)
        self._lock = threading.Lock()

    def write(self, line):
        data = line.encode("utf-8", "backslashreplace") + b"\n"
        with self._lock:
            self._file.write(data)


def text_of(raw):
    """Bytes as text for the JSON logs: UTF-8 where valid, else \\xNN for the odd bytes."""
    return raw.decode("utf-8", "backslashreplace")


def start_thread(body, *args):
    thread = threading.Thread(target=body, args=args, daemon=True)
    thread.start()
    return thread


def bind_listener(address, port, kind):
    family = socket.AF_INET6 if net.is_ipv6(address) else socket.AF_INET
    sock = socket.socket(family, kind)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    sock.bind((address, port))
    if kind == socket.SOCK_STREAM:
        sock.listen(128)
    return sock


def accept_loop(listener, handle, errors):
    while True:
        try:
            conn, peer = listener.accept()
        except OSError as error:  # out of descriptors, say: the listener must carry on
            errors.write(f"accept: {error}")
            time.sleep(0.1)
            continue
        # Answers go out in several small writes: without this each would wait for the client's
        # delayed acknowledgement, and every exchange would take some 40 ms for nothing.
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        start_thread(guarded, handle, errors, conn, peer)


def guarded(handle, errors, *args):
    try:
        handle(*args)
    except Exception:  # one connection's failure must not end the server
        errors.write(traceback.format_exc().rstrip())


# ---------------------------------------------------------------------------------------------------
# HTTP and HTTPS


class Request:
    def __init__(self, method, target, version, headers):
        self.method, self.target, self.version, self.headers = method, target, version, headers

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name:
                return value
        return None

    def path_and_query(self):
        path, _, query = self.target.partition(b"?")
        params = []
        for part in query.split(b"&") if query else []:
            key, _, value = part.partition(b"=")
            params.append((urllib.parse.unquote_to_bytes(key).decode("latin-1"),
                           urllib.parse.unquote_to_bytes(value)))
        return path, params


class BadRequest(Exception):
    pass


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def read_head(self):
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD:
                raise BadRequest("request head too large")
            data = self.sock.recv(BLOCK)
            if not data:
                return None
            self.buffer += data
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        parts = lines[0].split(b" ")
        if len(parts) != 3:
            raise BadRequest("bad request line")
        headers = []
        for line in lines[1:]:
            name, colon, value = line.partition(b":")
            if not colon:
                raise BadRequest("bad header line")
            headers.append((name, value.strip(b" \t")))
        return Request(parts[0], parts[1], parts[2], headers)

    def read_some(self, limit):
        if self.buffer:
            data, self.buffer = self.buffer[:limit], self.buffer[limit:]
            return data
        return self.sock.recv(min(limit, BLOCK))

    def read_exact(self, count, sink):
        while count > 0:
            data = self.read_some(count)
            if not data:
                raise BadRequest("body ended early")
            sink(data)
            count -= len(data)

    def read_line(self):
        while b"\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD:
                raise BadRequest("chunk line too long")
            data = self.sock.recv(BLOCK)
            if not data:
                raise BadRequest("body ended early")
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def read_body(self, request, sink):
        if (request.header(b"expect") or b"").lower() == b"100-continue":
            self.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        encoding = request.header(b"transfer-encoding")
        if encoding is not None and encoding.lower() == b"chunked":
            while True:
                size = int(self.read_line().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.read_line():  # trailers
                        pass
                    return
                self.read_exact(size, sink)
                if self.read_line():
                    raise BadRequest("chunk without its line end")
        length = request.header(b"content-length")
        if length is not None:
            self.read_exact(int(length), sink)


def status_line(code, reason=None):
    if reason is None:
        try:
            reason = http.HTTPStatus(code).phrase.encode()
        except ValueError:
            reason = b"Status"
    return b"HTTP/1.1 %d %s\r\n" % (code, reason)


def head_bytes(code, lines, reason=None):
    """A response head from the status and raw header lines (b"Name: value", sent as they are)."""
    return status_line(code, reason) + b"".join(line + b"\r\n" for line in lines) + b"\r\n"


class HttpServer:
    """The routes below over TLS (test CA) or plain TCP, by listener."""

    def __init__(self, state_dir, errors):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(state_dir, netns_certs.SERVER_CERT),
                                     os.path.join(state_dir, netns_certs.SERVER_KEY))
        self.context.set_alpn_protocols(["http/1.1"])
        self.context.sni_callback = self._remember_sni
        self.requests = LineLog(os.path.join(state_dir, "requests.log"))
        self.errors = errors

    @staticmethod
    def _remember_sni(ssl_socket, server_name, _context):
        ssl_socket.zarvi_sni = server_name

    def serve(self, address, port, tls):
        listener = bind_listener(address, port, socket.SOCK_STREAM)
        return lambda: accept_loop(
            listener, lambda conn, _peer: self.handle(conn, address, port, tls), self.errors)

    def handle(self, raw, address, port, tls):
        raw.settimeout(IO_TIMEOUT)
        sock = raw
        if tls:
            try:
                sock = self.context.wrap_socket(raw, server_side=True)
            except (ssl.SSLError, OSError):
                raw.close()  # the client gave up or does not trust the test CA: its business
                return
        connection = Connection(sock)
        try:
            self.exchange(connection, address, port)
            close_politely(sock)
        except (BadRequest, ValueError) as error:
            self.errors.write(f"{address} {port}: {error}")
            send_quietly(sock, head_bytes(400, [b"Content-Length: 0", b"Connection: close"]))
            close_politely(sock)
        except (ssl.SSLError, OSError):
            sock.close()  # the client went away mid-exchange
        except Dropped:
            close_abruptly(sock)

    def exchange(self, connection, address, port):
        request = connection.read_head()
        if request is None:
            return
        digest, length = hashlib.sha256(), 0

        def sink(data):
            nonlocal length
            digest.update(data)
            length += len(data)

        connection.read_body(request, sink)
        sni = getattr(connection.sock, "zarvi_sni", None)
        record = {
            "server": address,
            "port": port,
            "sni": sni,
            "method": text_of(request.method),
            "target": text_of(request.target),
            "headers": [[text_of(n), text_of(v)] for n, v in request.headers],
            "bodyLength": length,
            "bodySha256": digest.hexdigest(),
        }
        self.requests.write(json.dumps(record, ensure_ascii=False))
        Responder(connection.sock, request, record).respond()


class Dropped(Exception):
    """The route closes the connection without a complete response, on purpose."""


def send_quietly(sock, data):
    try:
        sock.sendall(data)
    except OSError:
        pass


def close_politely(sock):
    # Our end first (close_notify, or FIN), then wait briefly for the client's, so that the kernel
    # does not answer unread client bytes with a reset that could swallow the response's tail.
    try:
        sock.settimeout(2)
        if isinstance(sock, ssl.SSLSocket):
            sock = sock.unwrap()
        else:
            sock.shutdown(socket.SHUT_WR)
            while sock.recv(BLOCK):
                pass
    except (ssl.SSLError, OSError, ValueError):
        pass
    sock.close()


def close_abruptly(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


class Responder:
    def __init__(self, sock, request, record):
        self.sock, self.request, self.record = sock, request, record
        self.head_only = request.method == b"HEAD"

    def send(self, code, headers, body=b"", reason=None):
        data = head_bytes(code, headers + [b"Connection: close"], reason)
        self.sock.sendall(data if self.head_only else data + body)

    def respond(self):
        path, params = self.request.path_and_query()
        route = {
            b"/echo": self.echo,
            b"/status": self.status,
            b"/chain": self.chain,
            b"/bytes": self.counted_bytes,
            b"/announce": self.announce,
            b"/stall-head": self.stall_head,
            b"/stall-body": self.stall_body,
            b"/drop-body": self.drop_body,
            b"/site/links": self.site_links,
            b"/site/long-redirect": self.site_long_redirect,
            b"/many-headers": self.many_headers,
        }.get(path)
        if route is None:
            body = b"no such route\n"
            self.send(404, [b"Content-Type: text/plain", b"Content-Length: %d" % len(body)],
                      body)
            return
        route(params)

    @staticmethod
    def number(params, name, default=None):
        for key, value in params:
            if key == name:
                return int(value)
        if default is None:
            raise BadRequest(f"missing parameter {name}")
        return default

    def echo(self, _params):
        host = self.request.header(b"host")
        body = json.dumps({
            "method": self.record["method"],
            "target": self.record["target"],
            "host": None if host is None else text_of(host),
            "headers": self.record["headers"],
            "bodyLength": self.record["bodyLength"],
            "bodySha256": self.record["bodySha256"],
        }, ensure_ascii=False).encode("utf-8", "backslashreplace")
        self.send(200, [b"Content-Type: application/json",
                        b"Content-Length: %d" % len(body)], body)

    def status(self, params):
        code = self.number(params, "code")
        if not 100 <= code <= 999:
            raise BadRequest("code out of range")
        headers, body, reason = [], b"", None
        for key, value in params:
            if key == "location":
                headers.append(b"Location: " + value)
            elif key == "header":
                headers.append(value)
            elif key == "body":
                body = value
            elif key == "reason":
                reason = value
        self.send(code, headers + [b"Content-Length: %d" % len(body)], body, reason)

    def chain(self, params):
        remaining = self.number(params, "n")
        code = self.number(params, "code", 302)
        if remaining <= 0:
            self.echo(params)
            return
        location = b"/chain?n=%d&code=%d" % (remaining - 1, code)
        self.send(code, [b"Location: " + location, b"Content-Length: 0"])

    def counted_bytes(self, params):
        count = self.number(params, "n")
        chunked = self.number(params, "chunked", 0) == 1
        framing = b"Transfer-Encoding: chunked" if chunked else b"Content-Length: %d" % count
        self.send(200, [b"Content-Type: application/octet-stream", framing])
        if self.head_only:
            return
        while count > 0:
            block = PATTERN if count >= BLOCK else PATTERN[:count]
            self.sock.sendall(b"%x\r\n%s\r\n" % (len(block), block) if chunked else block)
            count -= len(block)
        if chunked:
            self.sock.sendall(b"0\r\n\r\n")

    def announce(self, params):
        length = self.number(params, "length")
        sent = min(self.number(params, "send", 0), length, BLOCK)
        self.sock.sendall(head_bytes(200, [b"Content-Length: %d" % length, b"Connection: close"])
                          + PATTERN[:sent])
        raise Dropped()

    def stall_head(self, params):
        time.sleep(self.number(params, "ms") / 1000)
        body = b"stalled\n"
        self.send(200, [b"Content-Type: text/plain", b"Content-Length: %d" % len(body)], body)

    def stall_body(self, params):
        self.sock.sendall(head_bytes(200, [b"Content-Length: 10", b"Connection: close"])
                          + b"01234")
        time.sleep(self.number(params, "ms") / 1000)
        self.sock.sendall(b"56789")

    def drop_body(self, _params):
        self.sock.sendall(head_bytes(200, [b"Content-Length: 100", b"Connection: close"])
                          + b"0123456789")
        raise Dropped()

    # A head of exactly n header lines: Content-Length: 0, then n - 1 lines "a:". Those end with a
    # bare line feed, so that 100,000 lines stay within what libcurl takes of one head (300 KiB).
    def many_headers(self, params):
        count = self.number(params, "n")
        if count < 1:
            raise BadRequest("n must be at least 1")
        self.sock.sendall(status_line(200) + b"Content-Length: 0\r\n" + b"a:\n" * (count - 1) + b"\r\n")

    # site_fetch: a page whose head links the given addresses, in the order given.
    SITE_TAGS = {
        "css": b"<link rel='stylesheet' href='%s'>",
        "icon": b"<link rel='icon' href='%s'>",
        "touch": b"<link rel='apple-touch-icon' href='%s'>",
        "og": b"<meta property='og:image' content='%s'>",
    }

    def site_links(self, params):
        tags = b""
        for key, value in params:
            if key in self.SITE_TAGS:
                escaped = value.replace(b"&", b"&amp;").replace(b"'", b"&#39;")
                tags += self.SITE_TAGS[key] % escaped + b"\n"
        body = b"<!doctype html>\n<html><head>\n" + tags + b"</head><body>site</body></html>\n"
        self.send(200, [b"Content-Type: text/html; charset=utf-8", b"Content-Length: %d" % len(body)], body)

    # site_fetch: a redirect to /echo with a query of n bytes, longer than any address a page gives.
    def site_long_redirect(self, params):
        location = b"/echo?" + b"a" * self.number(params, "n")
        self.send(302, [b"Location: " + location, b"Content-Length: 0"])


# ---------------------------------------------------------------------------------------------------
# Counting listeners


def counting_listener(address, port, connections, errors):
    listener = bind_listener(address, port, socket.SOCK_STREAM)

    def count(conn, _peer):
        connections.write(f"{address} {port}")
        conn.close()

    return lambda: accept_loop(listener, count, errors)


# ---------------------------------------------------------------------------------------------------
# Stub DNS

TYPES = {1: "A", 28: "AAAA"}
TYPE_CODES = {name: code for code, name in TYPES.items()}
CLASS_IN = 1
NOERROR, FORMERR, NXDOMAIN, NOTIMP = 0, 1, 3, 4


class DnsFormatError(Exception):
    pass


def parse_question(message):
    """(name, qtype, qclass, end offset) of the one question; no compression in questions."""
    labels, offset = [], 12
    while True:
        if offset >= len(message):
            raise DnsFormatError()
        length = message[offset]
        offset += 1
        if length == 0:
            break
        if length > 63 or offset + length > len(message):
            raise DnsFormatError()
        labels.append(message[offset:offset + length])
        offset += length
    if offset + 4 > len(message):
        raise DnsFormatError()
    qtype, qclass = struct.unpack_from("!HH", message, offset)
    return b".".join(labels).decode("ascii", "backslashreplace"), qtype, qclass, offset + 4


def dns_answer(query, log):
    """The response to one query message, or None for a message too short to answer."""
    if len(query) < 12:
        return None
    ident, flags, qdcount = struct.unpack_from("!HHH", query)
    if flags & 0x8000:
        return None  # a response, not a query
    opcode = (flags >> 11) & 0xF
    reply_flags = 0x8000 | (opcode << 11) | 0x0400 | (flags & 0x0100) | 0x0080  # QR AA RD RA
    try:
        if opcode != 0:
            raise NotImplementedError()
        if qdcount != 1:
            raise DnsFormatError()
        name, qtype, qclass, end = parse_question(query)
    except DnsFormatError:
        return struct.pack("!HHHHHH", ident, reply_flags | FORMERR, 0, 0, 0, 0)
    except NotImplementedError:
        return struct.pack("!HHHHHH", ident, reply_flags | NOTIMP, 0, 0, 0, 0)
    log.write(f"{name} {TYPES.get(qtype, f'TYPE{qtype}')}")
    records = net.DNS_RECORDS.get(name.lower())
    answers = []
    if records is not None and qclass == CLASS_IN:
        for kind, address in records:
            if TYPE_CODES.get(kind) == qtype:
                family = socket.AF_INET6 if kind == "AAAA" else socket.AF_INET
                data = socket.inet_pton(family, address)
                # 0xC00C points at the question's name, right after the 12-byte header.
                answers.append(struct.pack("!HHHIH", 0xC00C, qtype, CLASS_IN, 0, len(data)) + data)
    rcode = NXDOMAIN if records is None else NOERROR
    header = struct.pack("!HHHHHH", ident, reply_flags | rcode, 1, len(answers), 0, 0)
    return header + query[12:end] + b"".join(answers)


def dns_udp(address, port, log, errors):
    sock = bind_listener(address, port, socket.SOCK_DGRAM)

    def serve():
        while True:
            query, peer = sock.recvfrom(4096)
            try:
                reply = dns_answer(query, log)
                if reply is not None:
                    sock.sendto(reply, peer)
            except Exception:
                errors.write(traceback.format_exc().rstrip())

    return serve


def dns_tcp(address, port, log, errors):
    listener = bind_listener(address, port, socket.SOCK_STREAM)

    def read_exact(conn, count):
        data = b""
        while len(data) < count:
            more = conn.recv(count - len(data))
            if not more:
                return None
            data += more
        return data

    def handle(conn, _peer):
        conn.settimeout(IO_TIMEOUT)
        with conn:
            while True:
                prefix = read_exact(conn, 2)
                if prefix is None:
                    return
                query = read_exact(conn, struct.unpack("!H", prefix)[0])
                if query is None:
                    return
                reply = dns_answer(query, log)
                if reply is None:
                    return
                conn.sendall(struct.pack("!H", len(reply)) + reply)

    return lambda: accept_loop(listener, handle, errors)


# ---------------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", required=True)
    state_dir = parser.parse_args().state_dir

    def log(name):
        return LineLog(os.path.join(state_dir, name))

    errors, connections, queries = log("servers.log"), log("connections.log"), log("dns.log")
    http_server = HttpServer(state_dir, errors)
    # Bind everything first, so that "ready" means every listener accepts.
    loops = [http_server.serve(address, port, tls=True) for address, port in net.HTTPS_LISTENERS]
    loops += [http_server.serve(address, port, tls=False) for address, port in net.HTTP_LISTENERS]
    loops += [counting_listener(address, port, connections, errors)
              for address, port, _ in net.COUNTING_LISTENERS]
    loops.append(dns_udp(net.DNS_SERVER, net.DNS_PORT, queries, errors))
    loops.append(dns_tcp(net.DNS_SERVER, net.DNS_PORT, queries, errors))
    for loop in loops:
        start_thread(guarded, loop, errors)
    print("ready", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main()
