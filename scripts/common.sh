# Sourced by the scripts in this folder, from the top of the tree.

# One job count for every build and test run; QUORVELA_JOBS overrides it.
jobs=${QUORVELA_JOBS:-$(nproc)}
export QUORVELA_JOBS=$jobs

# The tool as users run it, in a build folder of its own, so that it and the
# test builds never rebuild each other.
run_build=build-run

# build_tool: configures and builds the tool in $run_build with one progress
# line; the build's whole output is shown only when it fails.
build_tool() {
  local log status=0
  log=$(mktemp)
  echo "Building the tool in $run_build/ ..." >&2
  { cmake -S . -B "$run_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVELA_TESTS=OFF &&
    cmake --build "$run_build" -j "$jobs" --target quorvela; } >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "The build failed (exit $status); its output is above." >&2
  fi
  rm -f "$log"
  return "$status"
}
