#!/usr/bin/env bash
# Builds the tool and starts it: on the simulated bus unless QUORVELA_BUS
# names another (see platform/i2c_driver/bus_select.h). Arguments go to the
# tool. Without a display the tool says how to get one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
scripts/install-deps.sh
build_tool

# Qt wants a private runtime folder; keep it the same from run to run, since
# the tool's one-instance lock lives there.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/quorvela-runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
exec "$run_build/app/quorvela" "$@"
