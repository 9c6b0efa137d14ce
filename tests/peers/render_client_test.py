#!/usr/bin/env python3
"""Drives a render server process with the independent client in render_client.py.

  render_client_test.py --server PATH [--server-arg ARG ...] [unittest options]

The server is started with a private XDG_DATA_HOME and HOME, and must announce itself on standard
error with "zarvi: render server listening on 127.0.0.1:<port> (<path>)". The tool ids below are
those of the stand-in host of render_test_server; a server with the real webview side needs tools
that behave the same way.
"""

import argparse
import base64
import json
import os
import queue
import re
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_client  # noqa: E402
from render_client import RenderClient, RenderFailed, exchange, frame, read_endpoint  # noqa: E402

SERVER = None
SERVER_ARGS = []
SERVER_ENV = {}  # added to every server's environment (a display, for a server with windows)

ECHO_TOOL = "fake-echo"      # writes b"echo:" + its query, file name "echo.txt"
BINARY_TOOL = "fake-binary"  # writes the 256 byte values, no file name
SLOW_TOOL = "fake-slow"      # writes {"start","end","overlap"} after a while
HANG_TOOL = "fake-hang"      # never finishes
FAIL_TOOL = "fake-fail"      # fails with "the tool failed on purpose"

LISTENING = re.compile(r"^zarvi: render server listening on 127\.0\.0\.1:(\d+) \((.*)\)$")
# Long enough for a loaded machine; the tests never measure time.
PATIENCE = 60


class ServerProcess:
    """One server process with private HOME and XDG folders. Servers given the same `home` (a
    folder the caller owns) share one discovery file."""

    def __init__(self, env=None, args=(), home=None, bare=False):
        if bare:
            # As `env -i PATH=... DISPLAY=...` starts it: no HOME, no XDG folders, nothing else.
            # The discovery file goes where the server finds the user's folders; its own line says where.
            self.folder = None
            self.home = None
            environ = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
            if "DISPLAY" in SERVER_ENV:
                environ["DISPLAY"] = SERVER_ENV["DISPLAY"]
            self.endpoint_path = None
        else:
            self.folder = None if home else tempfile.TemporaryDirectory(prefix="zarvi-render-peer-")
            self.home = home or self.folder.name
            environ = dict(os.environ)
            environ.update(SERVER_ENV)
            environ.update({"XDG_DATA_HOME": os.path.join(self.home, "data"),
                            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                            "HOME": self.home})
            environ.pop("XDG_RUNTIME_DIR", None)
            self.endpoint_path = os.path.join(self.home, "data", render_client.APP_ID,
                                              render_client.ENDPOINT_FILE)
        environ.update(env or {})
        self.process = subprocess.Popen([SERVER] + SERVER_ARGS + list(args), env=environ,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        # A webview toolkit may say something of its own before the server announces itself.
        seen = []
        while True:
            line = self.next_line()
            match = LISTENING.match(line or "")
            if match or line is None:
                break
            seen.append(line)
        if not match:
            self.stop()
            raise AssertionError("the server did not announce itself: %r" % seen)
        self.port = int(match.group(1))
        self.announced_path = match.group(2)
        if self.endpoint_path is None:
            self.endpoint_path = self.announced_path

    def _read_stderr(self):
        for line in self.process.stderr:
            self.lines.put(line.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)

    def next_line(self):
        try:
            return self.lines.get(timeout=PATIENCE)
        except queue.Empty:
            return None

    def wait(self):
        return self.process.wait(timeout=PATIENCE)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=PATIENCE)
        self.process.stderr.close()
        if self.folder:
            self.folder.cleanup()


def raw_request(port, fields):
    return exchange(port, frame(json.dumps(fields).encode("utf-8")))


class RenderServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess(env={"ZARVI_CLI_TIMEOUT": "2", "ZARVI_RENDER_IDLE": "0"})
        cls.endpoint = read_endpoint(cls.server.endpoint_path)
        cls.client = RenderClient(cls.endpoint, timeout=PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_discovery_file_names_this_server_privately(self):
        self.assertEqual(self.server.announced_path, self.server.endpoint_path)
        self.assertEqual(self.endpoint.pid, self.server.process.pid)
        self.assertEqual(self.endpoint.port, self.server.port)
        self.assertEqual(self.endpoint.raw, (
            '{\n  "pid": %d,\n  "port": %d,\n  "token": "%s",\n  "version": "1.1.0"\n}'
            % (self.server.process.pid, self.server.port, self.endpoint.token)).encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.server.endpoint_path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.server.endpoint_path)).st_mode), 0o700)

    def test_ping(self):
        reply = raw_request(self.endpoint.port, {"token": self.endpoint.token, "op": "ping"})
        self.assertEqual(reply, b'{"ok":true,"pid":%d,"pong":true,"version":"1.1.0"}'
                         % self.server.process.pid)
        self.assertEqual(self.client.ping()["pid"], self.server.process.pid)

    def test_render_to_bytes(self):
        result = self.client.render(tool_id=ECHO_TOOL, query="?a=1", params={"b": "x y"})
        self.assertEqual(result, {"bytes": b"echo:a=1&b=x%20y&export=1", "filename": "echo.txt"})
        result = self.client.render(tool_url="https://app.example/#/tool/" + BINARY_TOOL)
        self.assertEqual(result, {"bytes": bytes(range(256)), "filename": None})
        reply = raw_request(self.endpoint.port, {"token": self.endpoint.token, "toolId": ECHO_TOOL})
        self.assertEqual(reply, b'{"bytes":"%s","filename":"echo.txt","ok":true,"size":13}'
                         % base64.b64encode(b"echo:export=1"))

    def test_render_to_out_path(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "export.txt")
            result = self.client.render(tool_id=ECHO_TOOL, format="txt", out_path=out)
            self.assertEqual(result, {"path": out, "size": len(b"echo:format=txt&export=1")})
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"echo:format=txt&export=1")

    def test_a_hanging_tool_times_out_and_the_next_job_runs(self):
        with self.assertRaises(RenderFailed) as failed:
            self.client.render(tool_id=HANG_TOOL)
        self.assertEqual(failed.exception.message,
                         "the render did not finish within 2s. Set ZARVI_RENDER_IDLE aside and raise "
                         "ZARVI_CLI_TIMEOUT to give it longer.")
        self.assertEqual(self.client.render(tool_id=ECHO_TOOL)["bytes"], b"echo:export=1")

    def test_page_failures_come_back_as_errors(self):
        with self.assertRaises(RenderFailed) as failed:
            self.client.render(tool_id=FAIL_TOOL)
        self.assertEqual(failed.exception.message, "the tool failed on purpose")

    def test_refusals(self):
        port, token = self.endpoint.port, self.endpoint.token
        ping = lambda t: frame(json.dumps({"token": t, "op": "ping"}).encode())  # noqa: E731
        wrong_token = b'{"error":"wrong or missing token","ok":false}'
        cases = [
            (ping("0" * 32 if token != "0" * 32 else "1" * 32), wrong_token),
            (ping(token + "0"), wrong_token),
            (ping(token[:-1]), wrong_token),
            (ping(""), wrong_token),
            (frame(b'{"op":"ping"}'), wrong_token),
            (struct.pack(">I", render_client.REQUEST_LIMIT + 1),
             b'{"error":"frame of 1048577 bytes is over the 1048576-byte limit","ok":false}'),
            (struct.pack(">I", 0), b'{"error":"an empty frame is not a request","ok":false}'),
            (frame(b'{"token":"%s","op":"ping"} x' % token.encode()),
             re.compile(rb'\{"error":"could not read the request: trailing characters at line 1 column \d+",'
                        rb'"ok":false\}')),
        ]
        for payload, expected in cases:
            with self.subTest(payload=payload[:60]):
                reply = exchange(port, payload)
                if isinstance(expected, bytes):
                    self.assertEqual(reply, expected)
                else:
                    self.assertRegex(reply, expected)

    def test_a_request_of_exactly_the_limit_is_read(self):
        token = self.endpoint.token.encode()
        head = b'{"token":"%s","op":"ping","pad":"' % token
        body = head + b"x" * (render_client.REQUEST_LIMIT - len(head) - 2) + b'"}'
        self.assertEqual(len(body), render_client.REQUEST_LIMIT)
        reply = render_client.decode_reply(exchange(self.endpoint.port, frame(body)))
        self.assertEqual(reply.form, "ping")

    def test_jobs_run_strictly_one_at_a_time(self):
        results, errors = [], []

        def run():
            try:
                results.append(json.loads(self.client.render(tool_id=SLOW_TOOL)["bytes"]))
            except Exception as error:  # noqa: BLE001 - reported below
                errors.append(error)

        threads = [threading.Thread(target=run) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 4)
        self.assertFalse(any(r["overlap"] for r in results))
        spans = sorted((r["start"], r["end"]) for r in results)
        for (_, end), (start, _) in zip(spans, spans[1:]):
            self.assertLessEqual(end, start, spans)


class IdleExitTest(unittest.TestCase):
    def test_idle_exit_removes_its_own_file(self):
        # The file may already be gone when the server has announced itself: the server can go
        # idle at once on a stalled machine. Its existence is checked by RenderServerTest.
        server = ServerProcess(env={"ZARVI_RENDER_IDLE": "1"}, args=["--idle-check-ms", "100"])
        try:
            self.assertEqual(server.wait(), 0)
            self.assertEqual(server.next_line(), "zarvi: render server idle for 1s, exiting")
            self.assertFalse(os.path.exists(server.endpoint_path))
        finally:
            server.stop()

    def test_idle_exit_leaves_another_servers_file_alone(self):
        # The second server overwrites the file while the first still runs; the first then exits
        # idle and must leave it. Should the first exit before the second has written the file
        # (a stalled machine), the pair is simply started again.
        for _ in range(5):
            with tempfile.TemporaryDirectory(prefix="zarvi-render-shared-") as shared:
                first = ServerProcess(env={"ZARVI_RENDER_IDLE": "1"}, args=["--idle-check-ms", "100"], home=shared)
                second = ServerProcess(env={"ZARVI_RENDER_IDLE": "0"}, home=shared)
                try:
                    if first.process.poll() is not None:
                        continue
                    self.assertEqual(first.wait(), 0)
                    survivor = read_endpoint(second.endpoint_path)
                    self.assertEqual(survivor.pid, second.process.pid)
                    return
                finally:
                    first.stop()
                    second.stop()
        self.fail("the first server never outlived the start of the second")


class EndSignalTest(unittest.TestCase):
    def test_an_end_signal_takes_the_file_away(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signal_number):
                server = ServerProcess(env={"ZARVI_RENDER_IDLE": "0"})
                try:
                    self.assertEqual(read_endpoint(server.endpoint_path).pid, server.process.pid)
                    server.process.send_signal(signal_number)
                    # Ended by the signal itself: a shell reports 128 + signal.
                    self.assertEqual(server.wait(), -signal_number)
                    self.assertFalse(os.path.exists(server.endpoint_path))
                finally:
                    server.stop()

    def test_an_end_signal_leaves_another_servers_file_alone(self):
        with tempfile.TemporaryDirectory(prefix="zarvi-render-shared-") as shared:
            first = ServerProcess(env={"ZARVI_RENDER_IDLE": "0"}, home=shared)
            second = ServerProcess(env={"ZARVI_RENDER_IDLE": "0"}, home=shared)
            try:
                first.process.send_signal(signal.SIGTERM)
                self.assertEqual(first.wait(), -signal.SIGTERM)
                self.assertEqual(read_endpoint(second.endpoint_path).pid, second.process.pid)
            finally:
                first.stop()
                second.stop()


class RequestDeadlineTest(unittest.TestCase):
    """One deadline covers the whole request frame; the server is started with a short one."""

    def test_silent_and_trickling_clients_get_timed_out(self):
        server = ServerProcess(env={"ZARVI_RENDER_IDLE": "0"}, args=["--socket-timeout-ms", "300"])
        try:
            endpoint = read_endpoint(server.endpoint_path)
            with socket.create_connection(("127.0.0.1", endpoint.port), timeout=PATIENCE) as sock:
                self.assertEqual(render_client.read_frame(sock),
                                 b'{"error":"could not read the frame length: timed out","ok":false}')
            with socket.create_connection(("127.0.0.1", endpoint.port), timeout=PATIENCE) as sock:
                sock.sendall(struct.pack(">I", 100))
                answered = threading.Event()

                def trickle():
                    for _ in range(100):
                        if answered.is_set():
                            return
                        try:
                            sock.send(b"x")
                        except OSError:
                            return
                        time.sleep(0.02)

                sender = threading.Thread(target=trickle)
                sender.start()
                try:
                    reply = render_client.read_frame(sock)
                finally:
                    answered.set()
                    sender.join()
                self.assertEqual(reply, b'{"error":"could not read the frame body: timed out","ok":false}')
        finally:
            server.stop()


def main():
    global SERVER, SERVER_ARGS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--server", required=True)
    parser.add_argument("--server-arg", action="append", default=[])
    known, rest = parser.parse_known_args()
    SERVER, SERVER_ARGS = known.server, known.server_arg
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
