#!/usr/bin/env python3
"""One tool job of the real `zarvi`, from process start to exit, against the first paint of bare
WebKitGTK (bench/shell_bench_bare_window) in the same run, on a private Xvfb.

usage: cli_job_bench.py <build folder> <frontend folder> [runs]
Prints the medians: wall time and peak memory (every process of the job, each one's peak, summed).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def group_peaks(group, peaks):
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            fields = stat[stat.rfind(")") + 2:].split()
            if int(fields[2]) != group:
                continue
            with open(f"/proc/{name}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peaks[name] = max(peaks.get(name, 0), int(line.split()[1]))
        except (OSError, ValueError, IndexError):
            pass


def start(argv, env, cwd=None):
    return subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def end_group(proc):
    try:
        os.killpg(proc.pid, 9)
    except ProcessLookupError:
        pass
    proc.wait()


def bare_paint(build, frontend, env):
    began = time.monotonic()
    proc = start([f"{build}/bench/shell_bench_bare_window", frontend], env)
    peaks = {}
    line = proc.stdout.readline()
    painted = time.monotonic() - began
    group_peaks(proc.pid, peaks)
    end_group(proc)
    if line.strip() != b"painted":
        sys.exit("cli_job_bench: the bare window reported no paint")
    return painted, sum(peaks.values())


def tool_job(build, env, folder):
    began = time.monotonic()
    proc = start([f"{build}/zarvi", "run", "echo-text", "--text=hi", "-o", "out.txt"], env, cwd=folder)
    peaks = {}
    while proc.poll() is None:
        group_peaks(proc.pid, peaks)
        time.sleep(0.01)
    took = time.monotonic() - began
    if proc.returncode != 0:
        sys.exit(f"cli_job_bench: the job exited with {proc.returncode}")
    end_group(proc)
    return took, sum(peaks.values())


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, frontend = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    with tempfile.TemporaryDirectory() as scratch:
        display_file = os.path.join(scratch, "display")
        with open(display_file, "w") as report:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(report.fileno()), "-screen", "0", "1280x1024x24"],
                                    pass_fds=[report.fileno()], stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            while not open(display_file).read().strip().isdigit():
                time.sleep(0.05)
            env = dict(os.environ, DISPLAY=":" + open(display_file).read().strip(), NO_AT_BRIDGE="1",
                       DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", HOME=scratch,
                       XDG_DATA_HOME=os.path.join(scratch, "data"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                       XDG_CACHE_HOME=os.path.join(scratch, "cache"))
            env.pop("ZARVI_WEBVIEW_CONSOLE", None)
            env.pop("ZARVI_CLI_TIMEOUT", None)
            job_t, job_m, bare_t, bare_m = [], [], [], []
            for i in range(runs):
                for turn in ((0, 1) if i % 2 == 0 else (1, 0)):
                    if turn == 0:
                        t, m = tool_job(build, env, scratch)
                        job_t.append(t); job_m.append(m)
                    else:
                        t, m = bare_paint(build, frontend, env)
                        bare_t.append(t); bare_m.append(m)
        finally:
            os.killpg(xvfb.pid, 9)
            xvfb.wait()
    jt, bt = statistics.median(job_t), statistics.median(bare_t)
    jm, bm = statistics.median(job_m) / 1024, statistics.median(bare_m) / 1024
    print(f"  one tool job, start to exit (median of {runs}): {jt * 1000:.0f} ms   bare WebKitGTK first paint "
          f"{bt * 1000:.0f} ms   ratio {jt / bt:.2f} (target <= 1.30)")
    print(f"  peak memory, all processes:  job {jm:.0f} MiB   bare window at first paint {bm:.0f} MiB   "
          f"ratio {jm / bm:.2f}")


if __name__ == "__main__":
    main()
