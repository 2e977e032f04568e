#!/usr/bin/env bash
# Builds the tool and starts it: on the simulated bus unless QUORVELA_BUS
# names another (see platform/i2c_driver/bus_select.h). Arguments go to the
# tool. Without a display the tool says how to get one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
scripts/install-deps.sh
build_tool

# Without XDG_RUNTIME_DIR the tool makes and checks its own runtime folder,
# the same from run to run: its one-instance lock lives there.
exec "$run_build/app/quorvela" "$@"
