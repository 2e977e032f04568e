#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, and one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors.
# Then runs each fuzz target briefly on its seed corpus (clang, build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run() {  # run <build dir> <cmake options...>
  local dir=$1; shift
  # Light optimisation and line tables only: the tests run as fast, the
  # builds take far less time, and sanitizer reports still name lines.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
    -DQUORVELA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== normal build =="
run build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
run build-asan -DQUORVELA_SANITIZE=ON
echo "== fuzz targets, briefly =="
scripts/fuzz.sh 10
