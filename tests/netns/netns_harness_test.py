#!/usr/bin/env python3
"""The test network as a test sees it, checked from inside the namespace with the standard library.

Run through netns_run.py (ZARVI_NETNS_STATE and ZARVI_NETNS_CA must be set).
"""

import hashlib
import http.client
import json
import os
import socket
import ssl
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netns_network as net  # noqa: E402

STATE = os.environ.get("ZARVI_NETNS_STATE")
CA = os.environ.get("ZARVI_NETNS_CA")
PATIENCE = 60  # bounds waits on sockets; nothing here measures time


def pattern(count):
    return bytes(i % 256 for i in range(count))


class LogCursor:
    """The lines appended to one of the servers' logs after the cursor was made."""

    def __init__(self, name):
        self.path = os.path.join(STATE, name)
        self.start = os.path.getsize(self.path)

    def lines(self):
        with open(self.path, "rb") as log:
            log.seek(self.start)
            return log.read().decode().splitlines()


def system_context():
    # The system store: inside the namespace /etc/ssl is the namespace's own folder.
    return ssl.create_default_context()


def raw_exchange(host, request, server_hostname=None, port=net.HTTPS_PORT):
    """Sends request bytes over TLS to host:port and returns (head, body) of everything until EOF."""
    with socket.create_connection((host, port), timeout=PATIENCE) as plain:
        with system_context().wrap_socket(plain, server_hostname=server_hostname or host) as tls:
            tls.sendall(request)
            data = b""
            while chunk := tls.recv(65536):
                data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head, body


def get_raw(host, target):
    return raw_exchange(host, b"GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (target, host.encode()))


def https(host, method, target, headers=(), body=None, port=net.HTTPS_PORT):
    connection = http.client.HTTPSConnection(host, port, timeout=PATIENCE, context=system_context())
    connection.putrequest(method, target, skip_accept_encoding=True)
    for name, value in headers:
        connection.putheader(name, value)
    if body is not None:
        connection.putheader("Content-Length", str(len(body)))
    connection.endheaders(body)
    return connection, connection.getresponse()


class TrustStore(unittest.TestCase):
    def test_system_store_holds_the_test_ca_alone(self):
        with open("/etc/ssl/certs/ca-certificates.crt", "rb") as bundle, open(CA, "rb") as ca:
            self.assertEqual(bundle.read(), ca.read())
        self.assertEqual(system_context().cert_store_stats()["x509_ca"], 1)

    def test_every_https_listener_answers_with_a_verified_certificate(self):
        listeners = [("public.test", net.HTTPS_PORT), ("other.test", net.HTTPS_PORT),
                     ("public6.test", net.HTTPS_PORT), (net.OTHER_PUBLIC_V4, net.HTTPS_PORT),
                     (net.PUBLIC_V6, net.HTTPS_PORT), ("public.test", net.OTHER_HTTPS_PORT)]
        for host, port in listeners:
            with self.subTest(host=host, port=port):
                connection, response = https(host, "GET", "/echo", port=port)
                echo = json.loads(response.read())
                connection.close()
                self.assertEqual(response.status, 200)
                self.assertEqual(echo["method"], "GET")
                expected_host = f"[{host}]" if net.is_ipv6(host) else host
                if port != net.HTTPS_PORT:
                    expected_host += f":{port}"
                self.assertEqual(echo["host"], expected_host)

    def test_a_name_outside_the_certificate_fails_verification(self):
        with self.assertRaises(ssl.SSLCertVerificationError):
            raw_exchange(net.PUBLIC_V4, b"GET /echo HTTP/1.1\r\n\r\n", server_hostname="example.com")


class Routes(unittest.TestCase):
    def test_echo_reports_the_request_and_logs_it(self):
        requests = LogCursor("requests.log")
        headers = [("X-First", "1"), ("x-second", "two"), ("X-First", "3")]
        connection, response = https("public.test", "POST", "/echo?a=1", headers, b"hello")
        echo = json.loads(response.read())
        connection.close()
        sent = [["Host", "public.test"]] + [list(h) for h in headers] + [["Content-Length", "5"]]
        digest = hashlib.sha256(b"hello").hexdigest()
        self.assertEqual(echo, {"method": "POST", "target": "/echo?a=1", "host": "public.test",
                                "headers": sent, "bodyLength": 5, "bodySha256": digest})
        [line] = requests.lines()
        self.assertEqual(json.loads(line), {
            "server": net.PUBLIC_V4, "port": 443, "sni": "public.test", "method": "POST",
            "target": "/echo?a=1", "headers": sent, "bodyLength": 5, "bodySha256": digest})

    def test_plain_http_serves_the_same_routes(self):
        for host, address in (("public.test", net.PUBLIC_V4), ("public6.test", net.PUBLIC_V6)):
            with self.subTest(host=host):
                requests = LogCursor("requests.log")
                connection = http.client.HTTPConnection(host, net.HTTP_PORT, timeout=PATIENCE)
                connection.request("GET", "/chain?n=0")
                response = connection.getresponse()
                echo = json.loads(response.read())
                connection.close()
                self.assertEqual((response.status, echo["target"]), (200, "/chain?n=0"))
                [line] = requests.lines()
                record = json.loads(line)
                self.assertEqual((record["server"], record["port"], record["sni"]),
                                 (address, net.HTTP_PORT, None))

    def test_status_sends_raw_bytes(self):
        cases = [
            # target, status line, header lines that must be in the head, body
            (b"/status?code=302&location=%FF%01/x%20y", b"HTTP/1.1 302 Found",
             [b"Location: \xff\x01/x y"], b""),
            (b"/status?code=301&location=", b"HTTP/1.1 301 Moved Permanently", [b"Location: "], b""),
            (b"/status?code=307&location=../up?q=1%262", b"HTTP/1.1 307 Temporary Redirect",
             [b"Location: ../up?q=1&2"], b""),
            (b"/status?code=404&reason=Nope&header=X-Odd%3A%20%80%09tab&header=X-Odd%3A%202&body=hi",
             b"HTTP/1.1 404 Nope", [b"X-Odd: \x80\ttab", b"X-Odd: 2", b"Content-Length: 2"], b"hi"),
            (b"/status?code=299", b"HTTP/1.1 299 Status", [b"Content-Length: 0"], b""),
        ]
        for target, status, lines, body in cases:
            with self.subTest(target=target):
                head, received = get_raw("public.test", target)
                head_lines = head.split(b"\r\n")
                self.assertEqual(head_lines[0], status)
                for line in lines:
                    self.assertIn(line, head_lines[1:])
                self.assertEqual(received, body)

    def test_chain_counts_down_to_an_echo(self):
        target, codes = b"/chain?n=2&code=307", []
        while True:
            head, body = get_raw("dns.test", target)
            lines = head.split(b"\r\n")
            codes.append(lines[0])
            locations = [line[len(b"Location: "):] for line in lines if line.startswith(b"Location: ")]
            if not locations:
                break
            target = locations[0]
        self.assertEqual(codes, [b"HTTP/1.1 307 Temporary Redirect"] * 2 + [b"HTTP/1.1 200 OK"])
        self.assertEqual(json.loads(body)["target"], "/chain?n=0&code=307")
        head, _ = get_raw("dns.test", b"/chain?n=1")
        self.assertIn(b"Location: /chain?n=0&code=302", head.split(b"\r\n"))

    def test_bytes_with_length_or_chunked(self):
        for count, chunked in [(0, False), (1000, False), (200_001, True), (0, True)]:
            with self.subTest(count=count, chunked=chunked):
                target = f"/bytes?n={count}" + ("&chunked=1" if chunked else "")
                connection, response = https("public.test", "GET", target)
                body = response.read()
                connection.close()
                if chunked:
                    self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
                    self.assertIsNone(response.getheader("Content-Length"))
                else:
                    self.assertEqual(response.getheader("Content-Length"), str(count))
                self.assertEqual(body, pattern(count))

    def test_bodies_that_end_early(self):
        cases = [
            # target, announced length, bytes before the connection closes
            ("/announce?length=268435457", "268435457", b""),
            ("/announce?length=1000&send=10", "1000", pattern(10)),
            ("/drop-body", "100", b"0123456789"),
        ]
        for target, length, partial in cases:
            with self.subTest(target=target):
                connection, response = https("public.test", "GET", target)
                self.assertEqual(response.getheader("Content-Length"), length)
                with self.assertRaises(http.client.IncompleteRead) as raised:
                    response.read()
                connection.close()
                self.assertEqual(raised.exception.partial, partial)

    def test_stalls_end_in_complete_responses(self):
        for target, body in [("/stall-head?ms=50", b"stalled\n"), ("/stall-body?ms=50", b"0123456789")]:
            with self.subTest(target=target):
                connection, response = https("public.test", "GET", target)
                self.assertEqual((response.status, response.read()), (200, body))
                connection.close()

    def test_a_stalled_connection_does_not_hold_up_another(self):
        stalled = http.client.HTTPSConnection("public.test", timeout=PATIENCE, context=system_context())
        stalled.request("GET", "/stall-head?ms=600000")
        try:
            connection, response = https("public.test", "GET", "/echo")
            self.assertEqual(response.status, 200)
            connection.close()
        finally:
            stalled.close()


class NameResolution(unittest.TestCase):
    def test_getaddrinfo_through_hosts_file_and_stub_dns(self):
        cases = [
            # name, addresses, questions the stub DNS server sees
            ("dns.test", {net.PUBLIC_V4}, ["dns.test A", "dns.test AAAA"]),
            ("twopublic.test", {net.PUBLIC_V4, net.OTHER_PUBLIC_V4},
             ["twopublic.test A", "twopublic.test AAAA"]),
            ("rebind.test", {net.PUBLIC_V4, net.PRIVATE_V4}, ["rebind.test A", "rebind.test AAAA"]),
            ("private.test", {net.PRIVATE_V4}, ["private.test A", "private.test AAAA"]),
            ("v6private.test", {net.PRIVATE_V6}, ["v6private.test A", "v6private.test AAAA"]),
            ("dual.test", {net.PUBLIC_V4, net.PUBLIC_V6}, ["dual.test A", "dual.test AAAA"]),
            ("public.test", {net.PUBLIC_V4}, []),
            ("public6.test", {net.PUBLIC_V6}, []),
            ("private-host.test", {net.PRIVATE_V4}, []),
        ]
        for name, addresses, questions in cases:
            with self.subTest(name=name):
                queries = LogCursor("dns.log")
                found = socket.getaddrinfo(name, 443, type=socket.SOCK_STREAM)
                self.assertEqual({info[4][0] for info in found}, addresses)
                self.assertEqual(sorted(queries.lines()), questions)

    def test_host_names_come_from_the_hosts_file_then_dns_alone(self):
        with open("/etc/nsswitch.conf") as nsswitch:
            hosts = [line.split() for line in nsswitch if line.startswith("hosts:")]
        self.assertEqual(hosts, [["hosts:", "files", "dns"]])

    def test_unknown_name_is_not_found(self):
        with self.assertRaises(socket.gaierror) as raised:
            socket.getaddrinfo("nowhere.test", 443, type=socket.SOCK_STREAM)
        self.assertEqual(raised.exception.errno, socket.EAI_NONAME)

    @staticmethod
    def query(name, qtype, ident):
        question = b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"
        return struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + question + struct.pack("!HH", qtype, 1)

    def test_wire_format_over_udp_and_tcp(self):
        question = b"\x09twopublic\x04test\x00\x00\x01\x00\x01"
        two_answers = (bytes.fromhex("1234 8580 0001 0002 0000 0000") + question
                       + bytes.fromhex("c00c 0001 0001 00000000 0004 c614000a")
                       + bytes.fromhex("c00c 0001 0001 00000000 0004 c614000b"))
        cases = [
            # name, type, expected reply
            ("twopublic.test", 1, two_answers),
            ("dns.test", 28, bytes.fromhex("1234 8580 0001 0000 0000 0000")
             + b"\x03dns\x04test\x00\x00\x1c\x00\x01"),
            ("nowhere.test", 1, bytes.fromhex("1234 8583 0001 0000 0000 0000")
             + b"\x07nowhere\x04test\x00\x00\x01\x00\x01"),
        ]
        for name, qtype, expected in cases:
            with self.subTest(name=name, transport="udp"):
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                    udp.settimeout(PATIENCE)
                    udp.sendto(self.query(name, qtype, 0x1234), (net.DNS_SERVER, net.DNS_PORT))
                    self.assertEqual(udp.recv(4096), expected)
            with self.subTest(name=name, transport="tcp"):
                with socket.create_connection((net.DNS_SERVER, net.DNS_PORT), timeout=PATIENCE) as tcp:
                    message = self.query(name, qtype, 0x1234)
                    tcp.sendall(struct.pack("!H", len(message)) + message)
                    reply = b""
                    while len(reply) < 2 + len(expected) and (chunk := tcp.recv(4096)):
                        reply += chunk
                    self.assertEqual(reply, struct.pack("!H", len(expected)) + expected)


class CountingListeners(unittest.TestCase):
    def test_connections_to_private_targets_are_counted(self):
        for address in (net.PRIVATE_V4, net.PRIVATE_V6, "127.0.0.1", "169.254.169.254"):
            with self.subTest(address=address):
                connections = LogCursor("connections.log")
                with socket.create_connection((address, 443), timeout=PATIENCE) as sock:
                    self.assertEqual(sock.recv(1), b"")  # closed at once, after the line was written
                self.assertEqual(connections.lines(), [f"{address} 443"])


if __name__ == "__main__":
    if not STATE or not CA:
        print("netns_harness_test.py runs inside netns_run.py", file=sys.stderr)
        sys.exit(2)
    unittest.main(verbosity=2)
