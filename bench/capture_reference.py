#!/usr/bin/env python3
"""The reference for capture_bench: one cold PNG capture by a bare DevTools script.

    capture_reference.py BROWSER URL WIDTH HEIGHT

Launches the browser headless with the flags the capture driver uses, talks to it over
--remote-debugging-pipe (commands on fd 3, replies and events on fd 4, NUL after each JSON
message), loads URL in a new tab, measures the page, takes the screenshot of the first viewport,
closes the browser and waits for it to exit. Standard library only, and none of our code, so it
stays an independent reference.

Prints one JSON line: total and per-phase milliseconds and the screenshot's base64 length. The
time is taken inside this process, so the interpreter's own start is not counted.
"""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The same measuring expression as the capture pipeline.
METRICS_SCRIPT = (
    "JSON.stringify({pw: document.documentElement.scrollWidth, ph: Math.max(document.body ? "
    "document.body.scrollHeight : 0, document.documentElement.scrollHeight), vh: window.innerHeight})"
)

TIMEOUT_S = 30


def browser_argv(browser, profile, width, height):
    argv = [
        browser,
        "--remote-debugging-pipe",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--disable-dev-shm-usage",
        "--disable-gpu",
        "--disable-quic",
        "--mute-audio",
    ]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")
    argv += ["--headless", "--hide-scrollbars", f"--user-data-dir={profile}", f"--window-size={width},{height}",
             "about:blank"]
    return argv


def high_fd(fd):
    """A close-on-exec copy of fd above 10, the original closed: keeps 3 and 4 free for the child."""
    copy = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return copy


class Pipe:
    def __init__(self, write_fd, read_fd):
        self.write_fd = write_fd
        self.read_fd = read_fd
        self.buffer = b""
        self.next_id = 1
        self.events = []

    def _message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no message from the browser in time")
            chunk = os.read(self.read_fd, 1 << 20)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        message = {"id": self.next_id, "method": method, "params": params or {}}
        self.next_id += 1
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.write_fd, data):]
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            reply = self._message(deadline)
            if reply.get("id") == message["id"]:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, wanted):
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            for i, event in enumerate(self.events):
                if wanted(event):
                    del self.events[i]
                    return event
            self.events.append(self._message(deadline))


def capture(browser, url, width, height):
    marks = {}
    start = time.monotonic()
    for fd in (3, 4):
        try:
            os.fstat(fd)
        except OSError:
            continue
        # The browser's ends go onto these numbers here first; something else of ours would be lost.
        raise RuntimeError(f"descriptor {fd} is already open in this process")
    profile = tempfile.mkdtemp(prefix="capture-reference-")
    cmd_read, cmd_write = (high_fd(fd) for fd in os.pipe())
    rep_read, rep_write = (high_fd(fd) for fd in os.pipe())
    os.dup2(cmd_read, 3)
    os.dup2(rep_write, 4)
    os.close(cmd_read)
    os.close(rep_write)
    process = subprocess.Popen(browser_argv(browser, profile, width, height), pass_fds=(3, 4),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    os.close(3)
    os.close(4)
    pipe = Pipe(cmd_write, rep_read)
    try:
        target = pipe.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        marks["launch"] = time.monotonic()
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        pipe.call("Page.enable", session=session)
        pipe.call("Page.setLifecycleEventsEnabled", {"enabled": True}, session=session)
        marks["tab"] = time.monotonic()
        navigated = pipe.call("Page.navigate", {"url": url}, session=session)
        frame, loader = navigated["frameId"], navigated["loaderId"]
        pipe.wait_event(lambda e: e.get("sessionId") == session and e.get("method") == "Page.lifecycleEvent"
                        and e["params"].get("name") == "load" and e["params"].get("frameId") == frame
                        and e["params"].get("loaderId") == loader)
        marks["load"] = time.monotonic()
        measured = pipe.call("Runtime.evaluate", {"expression": METRICS_SCRIPT, "returnByValue": True},
                             session=session)
        viewport = json.loads(measured["result"]["value"]).get("vh") or height
        shot = pipe.call("Page.captureScreenshot",
                         {"format": "png", "clip": {"x": 0, "y": 0, "width": width, "height": viewport, "scale": 1},
                          "fromSurface": True, "captureBeyondViewport": True}, session=session)
        png = base64.b64decode(shot["data"])
        if not png.startswith(b"\x89PNG"):
            raise RuntimeError("the screenshot is not a PNG")
        marks["screenshot"] = time.monotonic()
        try:
            pipe.call("Browser.close")
        except EOFError:
            pass  # it may exit before it answers
        os.close(cmd_write)
        process.wait(timeout=TIMEOUT_S)
        marks["exit"] = time.monotonic()
    finally:
        if process.poll() is None:
            os.killpg(process.pid, 9)
            process.wait()
        os.close(rep_read)
        shutil.rmtree(profile, ignore_errors=True)
    end = time.monotonic()
    phases, last = {}, start
    for name, mark in marks.items():
        phases[name] = (mark - last) * 1000
        last = mark
    phases["cleanup"] = (end - last) * 1000
    return {"ms": (end - start) * 1000, "phases": phases, "data_length": len(shot["data"])}


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: capture_reference.py BROWSER URL WIDTH HEIGHT")
    browser, url, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    print(json.dumps(capture(browser, url, width, height)), flush=True)


if __name__ == "__main__":
    main()
