#!/usr/bin/env python3
"""Render-server jobs against the same job as a fresh `zarvi run` process, in the same run, on a
private Xvfb with private HOME/XDG folders.

usage: render_bench.py <build folder> [jobs]
The job is the stand-in tool echo-text exporting a short text. Through the server: jobs one after
another from one client (jobs per second, median latency from connect to reply). As processes:
`zarvi run echo-text --text=... -o FILE` from start to exit. The two alternate in rounds so that
machine load falls on both alike. Prints the medians and the ratio server / process per job.
"""
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers"))
from render_client import RenderClient, read_endpoint  # noqa: E402

TEXT = "render bench"


def start_xvfb(scratch):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as reported:
        number = reported.readline().strip().decode()
    if not number.isdigit():
        xvfb.kill()
        sys.exit("render_bench: Xvfb reported no display")
    return xvfb, ":" + number


def start_server(build, env):
    server = subprocess.Popen([f"{build}/zarvi", "--render-server"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for raw in server.stderr:
        if raw.startswith(b"zarvi: render server listening on "):
            break
    else:
        sys.exit("render_bench: the render server did not start")
    # Nothing more is read from its standard error: let it go nowhere rather than fill a pipe.
    server.stderr.close()
    return server


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def server_job(client):
    began = time.monotonic()
    result = client.render(tool_id="echo-text", params={"text": TEXT})
    took = time.monotonic() - began
    if result.get("bytes") != TEXT.encode():
        sys.exit(f"render_bench: unexpected render result {result!r}")
    return took


def process_job(build, env, folder):
    out = os.path.join(folder, "out.txt")
    began = time.monotonic()
    code = subprocess.call([f"{build}/zarvi", "run", "echo-text", f"--text={TEXT}", "-o", out], env=env, cwd=folder,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.monotonic() - began
    with open(out, "rb") as f:
        if code != 0 or f.read() != TEXT.encode():
            sys.exit(f"render_bench: the process job failed with {code}")
    os.remove(out)
    return took


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory(prefix="zarvi-render-bench-") as scratch:
        xvfb, display = start_xvfb(scratch)
        server = None
        try:
            env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
                       HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
                       XDG_CONFIG_HOME=os.path.join(scratch, "config"), XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                       ZARVI_RENDER_IDLE="0")
            for name in ("ZARVI_CLI_TIMEOUT", "ZARVI_WEBVIEW_CONSOLE", "XDG_RUNTIME_DIR"):
                env.pop(name, None)
            server = start_server(build, env)
            client = RenderClient(read_endpoint(os.path.join(scratch, "data", "app.zarvi.Desktop", "render.json")))
            server_job(client)  # the server's first job also starts WebKit's network process
            server_times, process_times = [], []
            rounds, per_round = max(1, jobs // 5), 5
            for _ in range(rounds):
                for _ in range(per_round):
                    server_times.append(server_job(client))
                for _ in range(per_round):
                    process_times.append(process_job(build, env, scratch))
        finally:
            if server:
                stop(server)
            stop(xvfb)
    s, p = statistics.median(server_times), statistics.median(process_times)
    print(f"  render server: {len(server_times) / sum(server_times):.2f} jobs/s, median {s * 1000:.0f} ms per job "
          f"(n={len(server_times)})")
    print(f"  fresh `zarvi run` process: {len(process_times) / sum(process_times):.2f} jobs/s, median "
          f"{p * 1000:.0f} ms per job (n={len(process_times)})")
    print(f"  ratio server / process per job: {s / p:.2f} (target <= 0.30)")
    print(json.dumps({"server_median_ms": round(s * 1000, 1), "process_median_ms": round(p * 1000, 1),
                      "ratio": round(s / p, 3)}))


if __name__ == "__main__":
    main()
