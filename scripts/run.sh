#!/usr/bin/env bash
# Builds the tool and starts it: on the simulated bus unless QUORVELA_BUS
# names another (see platform/i2c_driver/bus_select.h). Arguments go to the
# tool. Without a display the tool says how to get one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target quorvela >/dev/null

# Without XDG_RUNTIME_DIR the tool makes and checks its own runtime folder,
# the same from run to run: its one-instance lock lives there.
exec build/app/quorvela "$@"
