#!/usr/bin/env python3
"""Start-up cost of two builds of one command, run alternately: median wall time of each and the
ratio B/A.   usage: compare_startup.py RUNS EXE_A EXE_B [ARGS...]"""
import statistics
import subprocess
import sys
import time


def once(exe, args):
    start = time.perf_counter()
    subprocess.run([exe, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    runs, a, b, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    for exe in (a, b):  # warm the page cache
        once(exe, args)
    ta, tb = [], []
    for _ in range(runs):
        ta.append(once(a, args))
        tb.append(once(b, args))
    ma, mb = statistics.median(ta), statistics.median(tb)
    print(f"  {' '.join(args)}: {ma * 1e3:.2f} ms (stand-in)   {mb * 1e3:.2f} ms (synthetic)   ratio {mb / ma:.3f}")


if __name__ == "__main__":
    main()
