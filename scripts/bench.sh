#!/usr/bin/env bash
# Benchmarks and the start-up/memory measurement, in a Release build
# (build-bench/):
#  1. Google Benchmark: one bus step through the core calls beside the
#     simulated bus alone, and the tool's own cost per step (their difference);
#     the full scan and each row's write and read on the simulated bus.
#  2. The real executable under the offscreen platform, ended as soon as its
#     dialog is shown (QUORVELA_EXIT_WHEN_SHOWN): wall time and peak resident
#     memory (GNU time), beside a bare Qt dialog of 13 widgets built with the
#     same flags, alternated run by run; medians and their ratios.
#   scripts/bench.sh [runs, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
scripts/install-deps.sh
jobs=${QUORVELA_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVELA_BENCH=ON -DQUORVELA_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" TMPDIR="$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== bus steps (medians of 5 repetitions) =="
build-bench/bench/bench_bus_step --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/steps.csv" --benchmark_out_format=csv >/dev/null 2>"$work/steps.err" ||
  { cat "$work/steps.err"; exit 1; }
# name,iterations,real_time,cpu_time,time_unit,...; rows "Step/<step>/<Core|Driver>_median"
awk -F, '$1 ~ /_median"$/ {
    gsub(/"/, "", $1); sub(/_median$/, "", $1); split($1, n, "/")
    t = $4; if ($5 == "\"us\"") t *= 1000; if ($5 == "\"ms\"") t *= 1e6
    if (!(n[2] in seen)) { seen[n[2]] = 1; order[++k] = n[2] }
    v[n[2], n[3]] = t
  }
  END {
    printf "%-20s %12s %12s %12s\n", "step", "core ns", "driver ns", "own ns"
    bad = 0
    for (i = 1; i <= k; ++i) {
      s = order[i]; d = ((s, "Driver") in v) ? v[s, "Driver"] : 0; own = v[s, "Core"] - d
      printf "%-20s %12.1f %12.1f %12.1f\n", s, v[s, "Core"], d, own
      if (own >= 1000) bad = 1
    }
    print bad ? "goal missed: the tool costs a microsecond or more per step beside the driver" \
              : "goal met: the tool costs below a microsecond per step beside the driver"
  }' "$work/steps.csv"

if [ -x build-bench/bench/bench_app ]; then
  echo "== the tool on the simulated bus (boxes answered at once) =="
  build-bench/bench/bench_app --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '^(Benchmark|-|.*_median)'
fi

echo "== start to dialog shown, and peak memory ($runs runs each, alternated) =="
tool=build-bench/app/quorvela
bare=build-bench/bench/bare_dialog
measure() {  # measure <label> <program>: one run; appends "ms kb" to $work/<label>
  local start end
  start=$(date +%s%N)
  QUORVELA_BUS="sim:$work/bus.bin" QUORVELA_EXIT_WHEN_SHOWN=1 \
    /usr/bin/time -f '%M' -o "$work/rss" "$2" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")" >>"$work/$1"
}
measure tool "$tool"; measure bare "$bare"  # warm the caches; not counted
: >"$work/tool"; : >"$work/bare"
for _ in $(seq "$runs"); do measure tool "$tool"; measure bare "$bare"; done
tool_us=$(cut -d' ' -f1 "$work/tool" | median); bare_us=$(cut -d' ' -f1 "$work/bare" | median)
tool_kb=$(cut -d' ' -f2 "$work/tool" | median); bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
awk -v tu="$tool_us" -v bu="$bare_us" -v tk="$tool_kb" -v bk="$bare_kb" 'BEGIN {
  printf "%-26s %10s %10s %7s %6s\n", "", "tool", "bare Qt", "ratio", "goal"
  printf "%-26s %10.1f %10.1f %7.2f %6s %s\n", "start to shown, ms", tu / 1000, bu / 1000, tu / bu, "1.3", (tu / bu <= 1.3 ? "met" : "MISSED")
  printf "%-26s %10.1f %10.1f %7.2f %6s %s\n", "peak memory, MiB", tk / 1024, bk / 1024, tk / bk, "1.2", (tk / bk <= 1.2 ? "met" : "MISSED")
}'
