#!/usr/bin/env python3
"""Drives the real `zarvi --render-server` with the independent client in render_client.py.

  render_real_server_test.py --zarvi PATH [unittest options]

Starts its own Xvfb (-displayfd) and every server with private HOME and XDG folders, no session
bus and no accessibility bridge, and ends each process it started. The jobs are the stand-in tools
of the embedded web application:
  echo-text   exports its "text" parameter under the file name "name" (default echo.txt)
  job-stdout  hands over "part one\\n", then "part two\\n" (the second replaces the first)
  job-slow    waits "ms", exports {"tag","start","end"}, then tries to change the finished job
  job-fail    fails with its "message" parameter
  job-hang    never finishes; with "announce" set to 1 it first logs "job-hang is waiting"
  job-unlisted  exists but is not in the catalog
"""

import argparse
import base64
import json
import os
import pwd
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_client  # noqa: E402
import render_client_test as driver  # noqa: E402
from render_client import RenderClient, RenderFailed, exchange, frame, read_endpoint  # noqa: E402

PATIENCE = driver.PATIENCE
TIMEOUT_MESSAGE = ("the render did not finish within 2s. Set ZARVI_RENDER_IDLE aside and raise "
                   "ZARVI_CLI_TIMEOUT to give it longer.")
UNKNOWN_TOOL = 'unknown tool "%s". Run `--help`, or `npm run cli` in the repo to list tools.'


class Xvfb:
    """A private X server; it names its display itself, so parallel runs never race for one."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as reported:
            number = reported.readline().strip()
        if not number.isdigit():
            self.stop()
            raise AssertionError("Xvfb reported no display")
        self.display = ":" + number.decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=PATIENCE)
        self.log.close()


def golden_bytes_reply(data, filename):
    name = "null" if filename is None else json.dumps(filename)
    return b'{"bytes":"%s","filename":%s,"ok":true,"size":%d}' % (
        base64.b64encode(data), name.encode(), len(data))


def golden_error(message):
    return b'{"error":%s,"ok":false}' % json.dumps(message, ensure_ascii=False).encode()


class RealServer(unittest.TestCase):
    """Served jobs: one server, never idle, with a job time limit that a loaded machine does not
    reach (the time-out itself is tested by HangingJob)."""

    @classmethod
    def setUpClass(cls):
        cls.server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": str(PATIENCE), "ZARVI_RENDER_IDLE": "0"})
        cls.endpoint = read_endpoint(cls.server.endpoint_path)
        cls.client = RenderClient(cls.endpoint, timeout=PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def send(self, fields, token=True):
        body = dict(fields)
        if token:
            body["token"] = self.endpoint.token
        return exchange(self.endpoint.port, frame(json.dumps(body).encode()), timeout=PATIENCE)

    def test_discovery_file_names_this_server_privately(self):
        self.assertEqual(self.server.announced_path, self.server.endpoint_path)
        self.assertEqual(self.endpoint.raw, (
            '{\n  "pid": %d,\n  "port": %d,\n  "token": "%s",\n  "version": "1.1.0"\n}'
            % (self.server.process.pid, self.server.port, self.endpoint.token)).encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.server.endpoint_path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.server.endpoint_path)).st_mode), 0o700)

    def test_ping_from_any_loopback_address(self):
        expected = b'{"ok":true,"pid":%d,"pong":true,"version":"1.1.0"}' % self.server.process.pid
        for source in ("127.0.0.1", "127.0.0.2"):
            with self.subTest(source=source):
                payload = frame(json.dumps({"token": self.endpoint.token, "op": "ping"}).encode())
                self.assertEqual(exchange(self.endpoint.port, payload, source=source), expected)

    def test_renders_to_bytes(self):
        cases = [
            ({"toolId": "echo-text", "query": "text=hello"}, golden_bytes_reply(b"hello", "echo.txt")),
            ({"toolId": " echo-text ", "query": "??name=n.bin", "params": {"text": "x y=z"}},
             golden_bytes_reply(b"x y=z", "n.bin")),
            ({"toolUrl": "https://tools.example/#/tool/echo-text?text=%C3%A9t%C3%A9", "toolId": "job-fail"},
             golden_bytes_reply("été".encode(), "echo.txt")),
            ({"toolUrl": "   ", "toolId": "echo-text", "params": {"text": "via id"}},
             golden_bytes_reply(b"via id", "echo.txt")),
            # An empty export is still an export.
            ({"toolId": "echo-text"}, golden_bytes_reply(b"", "echo.txt")),
            # The second hand-over replaces the first.
            ({"toolId": "job-stdout"}, golden_bytes_reply(b"part two\n", "parts.txt")),
        ]
        for fields, expected in cases:
            with self.subTest(fields=fields):
                self.assertEqual(self.send(fields), expected)

    def test_every_job_command_name_reaches_the_dispatcher(self):
        # The names of the job applications' shared command table (src/automation/job_commands.h),
        # but cli_done, which the tool calls last anyway; the unknown name shows what "not found" is.
        names = ["cli_log", "cli_fail", "cli_write", "remote_fetch", "capture_page", "capture_page_pdf"]
        reply = json.loads(self.send({"toolId": "job-names", "params": {"names": ",".join(names + ["no_such"])}}))
        self.assertTrue(reply["ok"], reply)
        lines = base64.b64decode(reply["bytes"]).decode().splitlines()
        self.assertEqual([line.split(" ")[0] for line in lines], names + ["no_such"])
        for name, line in zip(names, lines):
            with self.subTest(name=name):
                self.assertTrue(line.startswith(name + " rejected "), line)
                self.assertNotIn("not found", line)
        self.assertEqual(lines[-1], "no_such rejected Command no_such not found")

    def test_renders_to_an_out_path(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "export.txt")
            with open(out, "wb") as f:
                f.write(b"an older and longer file")
            reply = self.send({"toolId": "echo-text", "params": {"text": "written"}, "outPath": " %s " % out})
            self.assertEqual(reply, b'{"ok":true,"path":%s,"size":7}' % json.dumps(out).encode())
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"written")
            self.assertEqual(self.client.render(tool_id="job-stdout", out_path=out), {"path": out, "size": 9})
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"part two\n")

    def test_renders_into_a_fifo_that_is_read(self):
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "out.fifo")
            os.mkfifo(fifo, 0o600)
            taken = {}

            def read():
                with open(fifo, "rb") as other_end:
                    taken["bytes"] = other_end.read()

            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            try:
                reply = self.client.render(tool_id="echo-text", params={"text": "through the fifo"}, out_path=fifo)
            finally:
                if reader.is_alive():
                    # A job that never opened the FIFO leaves the reader waiting: a writer that goes ends it.
                    os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
                reader.join(PATIENCE)
            self.assertEqual(reply, {"path": fifo, "size": 16})
            self.assertEqual(taken.get("bytes"), b"through the fifo")

    def test_failures_come_back_as_error_replies(self):
        missing = "/nonexistent-zarvi-folder/export.txt"
        cases = [
            ({"toolId": "job-fail", "params": {"message": "no luck today"}}, "no luck today"),
            ({"toolId": "job-unlisted"}, UNKNOWN_TOOL % "job-unlisted"),
            ({"toolId": "no-such-tool"}, UNKNOWN_TOOL % "no-such-tool"),
            # The page is told that its export could not be written, and fails the job with that.
            ({"toolId": "echo-text", "outPath": missing},
             "could not write %s: No such file or directory" % missing),
            ({"op": "PING"}, "a render job needs toolUrl, or toolId with an optional query"),
            ({"toolId": "echo-text", "outPath": " - "},
             "a render job cannot write to stdout; leave outPath out to get the bytes back"),
            ({"toolId": "echo-text", "params": {"output": "-"}}, "a render job cannot write to stdout"),
            ({"toolId": "echo-text", "params": {"b": "1", "1x": "2"}}, '"1x" is not a usable parameter name'),
        ]
        for fields, message in cases:
            with self.subTest(fields=fields):
                self.assertEqual(self.send(fields), golden_error(message))

    def test_refusals(self):
        token = self.endpoint.token
        other = "0" * 32 if token != "0" * 32 else "1" * 32
        wrong = golden_error("wrong or missing token")
        cases = [
            ({"token": other, "op": "ping"}, wrong),
            ({"token": token + "0", "op": "ping"}, wrong),
            ({"token": token[:-1], "toolId": "echo-text"}, wrong),
            ({"token": "", "op": "ping"}, wrong),
            ({"op": "ping"}, wrong),
        ]
        for fields, expected in cases:
            with self.subTest(fields=fields):
                self.assertEqual(self.send(fields, token=False), expected)
        framing = [
            (struct.pack(">I", render_client.REQUEST_LIMIT + 1),
             golden_error("frame of 1048577 bytes is over the 1048576-byte limit")),
            (struct.pack(">I", 0), golden_error("an empty frame is not a request")),
        ]
        for payload, expected in framing:
            with self.subTest(payload=payload):
                self.assertEqual(exchange(self.endpoint.port, payload, timeout=PATIENCE), expected)
        body = b'{"token":"%s","op":"ping"} x' % token.encode()
        self.assertRegex(exchange(self.endpoint.port, frame(body), timeout=PATIENCE),
                         rb'^\{"error":"could not read the request: trailing characters at line 1 '
                         rb'column \d+","ok":false\}$')

    def test_each_job_page_gets_only_its_own_bridge_script(self):
        # Job windows share one web process; a bridge script left from the unknown-tool job would
        # fail the next job with that job's "unknown tool" message.
        self.assertEqual(self.send({"toolId": "job-unlisted"}), golden_error(UNKNOWN_TOOL % "job-unlisted"))
        # The slow tool gives a leftover script's catalog check the time to fail it.
        reply = self.client.render(tool_id="job-slow", params={"tag": "own", "ms": "200"})
        self.assertEqual(json.loads(reply["bytes"])["tag"], "own")

    def test_jobs_run_strictly_one_at_a_time(self):
        tags = ["a", "b", "c", "d"]
        replies = {}

        def run(tag):
            try:
                replies[tag] = self.client.render(tool_id="job-slow", params={"tag": tag, "ms": "200"})
            except Exception as error:  # noqa: BLE001 - reported by the assertions below
                replies[tag] = error

        threads = [threading.Thread(target=run, args=(tag,)) for tag in tags]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        spans = []
        for tag in tags:
            with self.subTest(tag=tag):
                result = replies[tag]
                self.assertIsInstance(result, dict, result)
                # Each client gets its own job's export, untouched by the job's late calls.
                self.assertEqual(result["filename"], "slow.json")
                report = json.loads(result["bytes"])
                self.assertEqual(report["tag"], tag)
                spans.append((report["start"], report["end"]))
        spans.sort()
        for (_, end), (start, _) in zip(spans, spans[1:]):
            self.assertLessEqual(end, start, spans)


class HangingJob(unittest.TestCase):
    """ZARVI_CLI_TIMEOUT=2: a job that never finishes ends with the time-out message."""

    def test_a_hanging_tool_times_out_and_the_next_job_runs(self):
        server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": "2", "ZARVI_RENDER_IDLE": "0"})
        try:
            endpoint = read_endpoint(server.endpoint_path)
            client = RenderClient(endpoint, timeout=PATIENCE)
            with self.assertRaises(RenderFailed) as failed:
                client.render(tool_id="job-hang")
            self.assertEqual(failed.exception.message, TIMEOUT_MESSAGE)
            # The slot is free again: the next job runs instead of being refused as busy. On a
            # loaded machine it may itself run into the 2 s limit, the only other answer allowed.
            request = frame(json.dumps({"token": endpoint.token, "toolId": "echo-text",
                                        "params": {"text": "next"}}).encode())
            reply = exchange(endpoint.port, request, timeout=PATIENCE)
            self.assertIn(reply, (golden_bytes_reply(b"next", "echo.txt"), golden_error(TIMEOUT_MESSAGE)))
        finally:
            server.stop()


class FifoOutPath(unittest.TestCase):
    """ZARVI_CLI_TIMEOUT=2 and an outPath that is a FIFO no one reads (exports follow FIFOs on
    purpose): the job ends at its limit, and the server goes on serving jobs."""

    def test_a_fifo_that_no_one_reads_ends_the_job_and_the_next_job_runs(self):
        server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": "2", "ZARVI_RENDER_IDLE": "0"})
        try:
            with tempfile.TemporaryDirectory() as folder:
                fifo = os.path.join(folder, "out.fifo")
                os.mkfifo(fifo, 0o600)
                endpoint = read_endpoint(server.endpoint_path)
                with self.assertRaises(RenderFailed) as failed:
                    RenderClient(endpoint, timeout=PATIENCE).render(
                        tool_id="echo-text", params={"text": "unread"}, out_path=fifo)
                self.assertEqual(failed.exception.message, TIMEOUT_MESSAGE)
            # As in HangingJob, a loaded machine may let the next job run into the 2 s limit too; a
            # server held by the FIFO would answer nothing at all.
            request = frame(json.dumps({"token": endpoint.token, "toolId": "echo-text",
                                        "params": {"text": "next"}}).encode())
            reply = exchange(endpoint.port, request, timeout=PATIENCE)
            self.assertIn(reply, (golden_bytes_reply(b"next", "echo.txt"), golden_error(TIMEOUT_MESSAGE)))
        finally:
            server.stop()


class EndSignal(driver.EndSignalTest):
    """SIGTERM and SIGINT take the discovery file away, and the process ends by the signal: the
    driver's own cases, against the real server."""


class PageThatCannotLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": "3600", "ZARVI_RENDER_IDLE": "0"})
        cls.client = RenderClient(read_endpoint(cls.server.endpoint_path), timeout=driver.PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_ends_the_job_at_once_and_frees_the_slot(self):
        cases = [
            ("text=a\u0000b", "the tool page could not be loaded: its address contains a NUL character"),
            ("\u0000", "the tool page could not be loaded: its address contains a NUL character"),
        ]
        for query, message in cases:
            with self.subTest(query=query):
                with self.assertRaises(RenderFailed) as failed:
                    self.client.render(tool_id="echo-text", query=query)
                self.assertEqual(failed.exception.message, message)
                self.assertEqual(self.client.render(tool_id="echo-text", params={"text": "next"})["bytes"], b"next")


def web_processes_of(pid):
    """The running WebKit web processes that `pid` started (/proc cuts their name to 15 bytes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as stat_file:
                stat = stat_file.read().decode("utf-8", "replace")
        except OSError:
            continue
        # "pid (name) state ppid ...": the name ends at the last ")".
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        state, parent = stat[stat.rfind(")") + 2:].split()[:2]
        if name == "WebKitWebProces" and state != "Z" and int(parent) == pid:
            found.append(int(entry))
    return found


class WebProcessEnds(unittest.TestCase):
    """The web process of a running job's page is killed: the job fails at once with its own
    message (the time limit lies far beyond the client's patience), and the next job runs, in a new
    web process, since all job windows share one."""

    def test_fails_the_job_at_once_and_serves_the_next(self):
        server = driver.ServerProcess(env={"ZARVI_CLI_TIMEOUT": "3600", "ZARVI_RENDER_IDLE": "0"})
        try:
            client = RenderClient(read_endpoint(server.endpoint_path), timeout=PATIENCE)
            outcome = {}

            def render():
                try:
                    outcome["reply"] = client.render(tool_id="job-hang", params={"announce": "1"})
                except RenderFailed as failed:
                    outcome["failed"] = failed.message
                except Exception as error:  # noqa: BLE001 - the test reports whatever it was
                    outcome["error"] = repr(error)

            job = threading.Thread(target=render)
            job.start()
            # Only once the page runs: a web process killed just after its start takes WebKit down.
            line = server.next_line()
            while line is not None and line != "zarvi[info]: job-hang is waiting":
                line = server.next_line()
            self.assertIsNotNone(line, "the page never said it was waiting")
            killed = web_processes_of(server.process.pid)
            self.assertTrue(killed)
            for pid in killed:
                os.kill(pid, signal.SIGKILL)
            job.join(PATIENCE + 5)
            self.assertFalse(job.is_alive())
            self.assertEqual(outcome, {"failed": "the tool page stopped: its web process crashed"})
            self.assertEqual(client.render(tool_id="echo-text", params={"text": "next"})["bytes"], b"next")
        finally:
            server.stop()


class WithoutHome(unittest.TestCase):
    """A server started with an emptied environment (PATH and DISPLAY only) keeps its discovery
    file in the home that the user database names, and serves jobs."""

    def test_serves_a_job(self):
        folder = os.path.join(pwd.getpwuid(os.getuid()).pw_dir, ".local", "share", render_client.APP_ID)
        endpoint_path = os.path.join(folder, render_client.ENDPOINT_FILE)
        # The user's own files there are put back afterwards.
        had_folder = os.path.isdir(folder)
        saved = None
        if os.path.exists(endpoint_path):
            with open(endpoint_path, "rb") as existing:
                saved = existing.read()
        server = driver.ServerProcess(bare=True)
        try:
            self.assertEqual(server.announced_path, endpoint_path)
            endpoint = read_endpoint(endpoint_path)
            body = {"token": endpoint.token, "toolId": "echo-text", "query": "text=bare"}
            self.assertEqual(exchange(endpoint.port, frame(json.dumps(body).encode()), timeout=PATIENCE),
                             golden_bytes_reply(b"bare", "echo.txt"))
        finally:
            server.stop()
            if saved is not None:
                with open(endpoint_path, "wb") as restored:
                    restored.write(saved)
            elif os.path.exists(endpoint_path):
                os.remove(endpoint_path)
            if not had_folder:
                try:
                    os.rmdir(folder)
                except OSError:
                    pass


def remaining_lines(server):
    lines = []
    while (line := server.next_line()) is not None:
        lines.append(line)
    return lines


class IdleExit(unittest.TestCase):
    """ZARVI_RENDER_IDLE=1: the watchdog looks every 15 s, so these servers run side by side.
    About 20 s: registered on its own with the `slow` label."""

    def test_idle_exits(self):
        with tempfile.TemporaryDirectory(prefix="zarvi-render-shared-") as shared:
            alone = driver.ServerProcess(env={"ZARVI_RENDER_IDLE": "1"})
            first = driver.ServerProcess(env={"ZARVI_RENDER_IDLE": "1"}, home=shared)
            second = driver.ServerProcess(env={"ZARVI_RENDER_IDLE": "0"}, home=shared)
            busy = driver.ServerProcess(env={"ZARVI_RENDER_IDLE": "1"})
            servers = [alone, first, second, busy]
            try:
                # A job that outlasts the idle limit and the first check is not cut off.
                busy_client = RenderClient(read_endpoint(busy.endpoint_path), timeout=PATIENCE)
                slow = busy_client.render(tool_id="job-slow", params={"tag": "long", "ms": "17000"})
                self.assertEqual(json.loads(slow["bytes"])["tag"], "long")

                for server in (alone, first, busy):
                    with self.subTest(server=server.home):
                        self.assertEqual(server.wait(), 0)
                        self.assertIn("zarvi: render server idle for 1s, exiting", remaining_lines(server))
                self.assertFalse(os.path.exists(alone.endpoint_path))
                self.assertFalse(os.path.exists(busy.endpoint_path))
                # The second server overwrote the shared file; the first leaves it to its owner.
                survivor = read_endpoint(second.endpoint_path)
                self.assertEqual(survivor.pid, second.process.pid)
                self.assertEqual(RenderClient(survivor, timeout=PATIENCE).ping()["pid"], second.process.pid)
            finally:
                for server in servers:
                    server.stop()


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--zarvi", required=True)
    known, rest = parser.parse_known_args()
    display = Xvfb()
    try:
        driver.SERVER, driver.SERVER_ARGS = known.zarvi, ["--render-server"]
        driver.SERVER_ENV.update({"DISPLAY": display.display, "NO_AT_BRIDGE": "1",
                                  "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
                                  "GDK_BACKEND": "x11"})
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    finally:
        display.stop()
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    main()
