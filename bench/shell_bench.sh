#!/usr/bin/env bash
# The shell's benchmarks: command round trip and first paint, each against bare WebKitGTK in the
# same run (sourced by bench/run, which sets $build and $root).
set -euo pipefail
printf '\n== %s\n' "webview shell: command round trip, first paint and memory against bare WebKitGTK"
"$build/bench/shell_bench_runner" "$build/bench" "$(sed -n 's/^ZARVI_FRONTEND_DIR:PATH=//p' "$build/CMakeCache.txt")"
