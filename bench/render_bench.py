#!/usr/bin/env python3
"""Render-server jobs against the same job as a fresh `zarvi run` process, in the same run, on a
private Xvfb with private HOME/XDG folders.

usage: render_bench.py <build folder> [jobs]
       render_bench.py --heap <build folder> [jobs [warm-up jobs]]
The job is the stand-in tool echo-text exporting a short text. Through the server: jobs one after
another from one client (jobs per second, median latency from connect to reply). As processes:
`zarvi run echo-text --text=... -o FILE` from start to exit. The two alternate in rounds so that
machine load falls on both alike. Prints the medians and the ratio server / process per job.

--heap: the server's C heap in use over `jobs` (default 1000) echo-text jobs after `warm-up jobs`
(default 100). The server runs with ZARVI_RENDER_HEAP_REPORT=1 and writes, after each job's window
is gone, the bytes in use of every malloc arena plus mmapped blocks (glibc mallinfo2). This sees
GLib, GTK and our own allocations in the UI process; WebKit's own allocator (bmalloc) and the web
and network processes are outside it. Target: growth within 2 MB.

       render_bench.py --params <build folder>
Long parameter lists: one echo-text job with 1,000, 10,000 and 80,000 extra parameters, as a render
request (`params`, from send to reply) and as a `zarvi run` command line (`--<key>=` flags, process
start to exit). Each size runs twice; prints the faster.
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


def program_env(display, scratch, **extra):
    """The program's environment: the private display, no session bus, its folders in `scratch`."""
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent",
               HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"), XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               ZARVI_RENDER_IDLE="0", **extra)
    for name in ("ZARVI_CLI_TIMEOUT", "ZARVI_WEBVIEW_CONSOLE", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def endpoint_path(scratch):
    return os.path.join(scratch, "data", "app.zarvi.Desktop", "render.json")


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


def heap_reports(log_path):
    with open(log_path, "rb") as log:
        return [int(line.split()[4]) for line in log if line.startswith(b"zarvi: heap in use ")]


def heap_main(build, jobs, warm_up):
    with tempfile.TemporaryDirectory(prefix="zarvi-render-heap-") as scratch:
        xvfb, display = start_xvfb(scratch)
        server = None
        log_path = os.path.join(scratch, "server.log")
        try:
            env = program_env(display, scratch, ZARVI_RENDER_HEAP_REPORT="1")
            with open(log_path, "wb") as log:
                # A file rather than a pipe: a thousand report lines must never block the server.
                server = subprocess.Popen([f"{build}/zarvi", "--render-server"], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=log)
            endpoint = endpoint_path(scratch)
            deadline = time.monotonic() + 120
            while not os.path.exists(endpoint):
                if server.poll() is not None or time.monotonic() > deadline:
                    sys.exit("render_bench: the render server did not start")
                time.sleep(0.1)
            client = RenderClient(read_endpoint(endpoint))
            for _ in range(warm_up):
                server_job(client)
            before = heap_reports(log_path)[-1]
            for _ in range(jobs):
                server_job(client)
            reports = heap_reports(log_path)
        finally:
            if server:
                stop(server)
            stop(xvfb)
    after = reports[-1]
    growth = after - before
    print(f"  heap in use after {warm_up} warm-up jobs: {before / 1048576:.2f} MiB")
    print(f"  heap in use after {jobs} more jobs: {after / 1048576:.2f} MiB")
    print(f"  growth: {growth / 1048576:.2f} MiB, {growth / jobs / 1024:.1f} KiB per job (target <= 2 MiB)")
    print(json.dumps({"heap_before_bytes": before, "heap_after_bytes": after, "growth_bytes": growth,
                      "jobs": jobs, "warm_up_jobs": warm_up}))


PARAM_COUNTS = (1_000, 10_000, 80_000)
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def short_key(i):
    """A usable parameter name of at most four characters, so 80,000 of them fit in one frame."""
    text = ""
    while True:
        i, digit = divmod(i, len(DIGITS))
        text = DIGITS[digit] + text
        if i == 0:
            return "p" + text


def params_main(build):
    with tempfile.TemporaryDirectory(prefix="zarvi-render-params-") as scratch:
        xvfb, display = start_xvfb(scratch)
        server = None
        rows = []
        try:
            env = program_env(display, scratch)
            server = start_server(build, env)
            client = RenderClient(read_endpoint(endpoint_path(scratch)))
            server_job(client)
            out = os.path.join(scratch, "out.txt")
            for count in PARAM_COUNTS:
                keys = [short_key(i) for i in range(count)]
                params = {key: "" for key in keys}
                params["text"] = TEXT
                flags = [f"--{key}=" for key in keys]
                request_times, process_times = [], []
                for _ in range(2):
                    began = time.monotonic()
                    result = client.render(tool_id="echo-text", params=params)
                    request_times.append(time.monotonic() - began)
                    if result.get("bytes") != TEXT.encode():
                        sys.exit(f"render_bench: the job with {count} params failed: {result!r}")
                    began = time.monotonic()
                    code = subprocess.call([f"{build}/zarvi", "run", "echo-text", f"--text={TEXT}", *flags, "-o", out],
                                           env=env, cwd=scratch, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    process_times.append(time.monotonic() - began)
                    if code != 0:
                        sys.exit(f"render_bench: `zarvi run` with {count} flags failed with {code}")
                rows.append((count, min(request_times), min(process_times)))
        finally:
            if server:
                stop(server)
            stop(xvfb)
    for count, request, process in rows:
        print(f"  {count:>6} params: render request {request:.2f} s   `zarvi run` command line {process:.2f} s")
    print(json.dumps([{"params": count, "render_request_s": round(request, 3), "command_line_s": round(process, 3)}
                      for count, request, process in rows]))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--params":
        params_main(os.path.abspath(sys.argv[2]))
        return
    if len(sys.argv) >= 3 and sys.argv[1] == "--heap":
        build = os.path.abspath(sys.argv[2])
        jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
        warm_up = int(sys.argv[4]) if len(sys.argv) > 4 else 100
        heap_main(build, jobs, warm_up)
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory(prefix="zarvi-render-bench-") as scratch:
        xvfb, display = start_xvfb(scratch)
        server = None
        try:
            env = program_env(display, scratch)
            server = start_server(build, env)
            client = RenderClient(read_endpoint(endpoint_path(scratch)))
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
