#!/usr/bin/env bash
# Benchmarks and the start-up/memory measurement, in a Release build
# (build-bench/):
#  1. Google Benchmark: one bus step through the core calls as the tool makes
#     them, on the simulated bus alone, and through the core calls with a
#     driver that moves nothing behind "I2C2:" (the tool's own cost per
#     step); the full scan and each row's write and read on the simulated
#     bus, each checked by the boxes it shows. A case that fails is never
#     timed: the script stops with its error.
#  2. The real executable under the offscreen platform, ended once its dialog
#     has been painted (QUORVELA_EXIT_WHEN_SHOWN), beside a bare Qt dialog of
#     13 widgets in the tool's dialog font and in Qt's default font, all
#     built with the same flags: bench/startup_pairs runs them in turn, times
#     each run by itself (fork to wait4) and takes each run's peak resident
#     memory; medians and the ratios round by round, with min and max.
#   scripts/bench.sh [runs, default 21]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
source scripts/common.sh
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVELA_BENCH=ON -DQUORVELA_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" TMPDIR="$work"
unset QUORVELA_BUS

echo "== bus steps (medians of 5 repetitions) =="
build-bench/bench/bench_bus_step --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/steps.csv" --benchmark_out_format=csv >"$work/steps.out" 2>"$work/steps.err" ||
  { cat "$work/steps.out" "$work/steps.err"; exit 1; }
# name,iterations,real_time,cpu_time,time_unit,...; rows "Step/<step>/<Core|Driver|Own>_median"
awk -F, '$1 ~ /_median"$/ {
    gsub(/"/, "", $1); sub(/_median$/, "", $1); split($1, n, "/")
    t = $4; if ($5 == "\"us\"") t *= 1000; if ($5 == "\"ms\"") t *= 1e6
    if (!(n[2] in seen)) { seen[n[2]] = 1; order[++k] = n[2] }
    v[n[2], n[3]] = t
  }
  END {
    printf "%-20s %16s %14s %16s\n", "step, ns", "core calls, sim", "sim bus alone", "own (no driver)"
    bad = 0
    for (i = 1; i <= k; ++i) {
      s = order[i]
      d = ((s, "Driver") in v) ? sprintf("%14.1f", v[s, "Driver"]) : sprintf("%14s", "-")
      printf "%-20s %16.1f %s %16.1f\n", s, v[s, "Core"], d, v[s, "Own"]
      if (v[s, "Own"] >= 1000) bad = 1
    }
    print bad ? "goal missed: the tool costs a microsecond or more per step" \
              : "goal met: the tool costs below a microsecond per step"
  }' "$work/steps.csv"

echo "== the tool on the simulated bus (boxes answered at once, medians of 5 repetitions) =="
build-bench/bench/bench_app --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  >"$work/app.out" 2>"$work/app.err" || { cat "$work/app.out" "$work/app.err"; exit 1; }
grep -E '^(Benchmark|-|.*_median)' "$work/app.out"

echo "== start to dialog shown (first paint), and peak memory =="
QUORVELA_BUS="sim:$work/bus.bin" QUORVELA_EXIT_WHEN_SHOWN=1 build-bench/bench/startup_pairs --runs "$runs" \
  build-bench/app/quorvela "build-bench/bench/bare_dialog --template-font" build-bench/bench/bare_dialog
