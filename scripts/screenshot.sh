#!/usr/bin/env bash
# Makes a PNG of the tool's dialog as a user sees it on the handheld's
# screen: builds the tool, starts it on Qt's offscreen platform, and lets the
# class library grab the dialog once it is shown (QUORVELA_SCREENSHOT).
#   scripts/screenshot.sh [out.png]     (default: build-run/quorvela.png)
# QUORVELA_SCREEN=WxH picks another screen size (240x320 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
out=${1:-$run_build/quorvela.png}
scripts/install-deps.sh
build_tool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
rm -f "$out"
# A bus image of its own, so the picture leaves the user's simulated bus alone.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" QUORVELA_BUS="sim:$work/bus.bin" \
  QUORVELA_SCREENSHOT="$out" "./$run_build/app/quorvela"
if [ ! -s "$out" ]; then
  echo "screenshot: no picture was made" >&2
  exit 1
fi
echo "screenshot: $out"
