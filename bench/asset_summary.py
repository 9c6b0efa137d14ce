#!/usr/bin/env python3
"""Prints the catalog figures from asset_bench's JSON output: asset_get against the raw brotli
decode of the same stream (ratio of throughputs, ≥ 0.9 wanted) and the cost of one lookup."""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        runs = json.load(f)["benchmarks"]
    # With repetitions the medians stand for each benchmark; without, the single runs do.
    medians = {b["run_name"]: b for b in runs if b.get("aggregate_name") == "median"}
    singles = {b["run_name"]: b for b in runs if b.get("run_type", "iteration") == "iteration"}
    by_name = medians or singles
    for arg, what in (("0", "largest entry"), ("1", "small entry")):
        get = by_name.get(f"BM_AssetGet/{arg}/min_time:1.000")
        raw = by_name.get(f"BM_RawBrotliDecode/{arg}/min_time:1.000")
        if not get or not raw:
            continue
        g, r = get["bytes_per_second"] / 2**20, raw["bytes_per_second"] / 2**20
        print(f"  asset_get, {what}: {g:9.1f} MiB/s   raw decode {r:9.1f} MiB/s   ratio {g / r:.3f}   {get.get('label', '')}")
    for name, what in (("BM_AssetLookup", "lookup (hit)"), ("BM_AssetLookupMiss", "lookup (miss)")):
        b = by_name.get(name)
        if b:
            ns = b["cpu_time"] if b["time_unit"] == "ns" else b["cpu_time"] * {"us": 1e3, "ms": 1e6}[b["time_unit"]]
            print(f"  {what}: {ns:.1f} ns   {b.get('label', '')}")


if __name__ == "__main__":
    main()
