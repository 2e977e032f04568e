#!/usr/bin/env bash
# Draws the tool's icon (a chip with pins and a scope trace across it) at
# 48, 32 and 16 pixels and packs quorvela.ico: the three sizes at 4, 8 and
# 24 bits per pixel, in that order. Needs ImageMagick and icoutils; the build
# does not run this, the .ico is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert   # another "convert" may come first in PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# draw <size>: the picture on a 48-unit grid, drawn 8x larger and scaled
# down; the alpha is made all-or-nothing, as an icon mask is.
draw() {
  local size=$1 k=8
  local s trace="11,28 16,28 19,15 24,35 28,20 31,27 37,27"
  s=$(awk -v g="$((size * k))" 'BEGIN { printf "%.4f", g / 48 }')
  # Three pins a side; at 16 pixels two fatter ones stay readable.
  local half=2 ys="14 24 34" line=3
  local dot=" stroke none fill '#8a939e' circle 14.5,14.5 16.5,14.5"
  if [ "$size" -le 16 ]; then
    half=3 ys="17 31" line=3.5 dot=""
    trace="12,27 18,27 22,15 27,33 31,24 36,24"  # one swing, on pixel lines
  fi
  local mvg="scale $s,$s fill '#b9c0c8' stroke none"
  for y in $ys; do
    mvg+=" rectangle 3,$((y - half)) 10,$((y + half))"
    mvg+=" rectangle 38,$((y - half)) 45,$((y + half))"
    mvg+=" rectangle $((y - half)),3 $((y + half)),10"
    mvg+=" rectangle $((y - half)),38 $((y + half)),45"
  done
  mvg+=" fill '#22262c' stroke '#6b7480' stroke-width 1.5 roundrectangle 9,9 39,39 3,3"
  mvg+="$dot"
  mvg+=" fill none stroke '#3cf04a' stroke-width $line stroke-linejoin round stroke-linecap round"
  mvg+=" polyline $trace"
  "$convert" -size "$((size * k))x$((size * k))" xc:none -draw "$mvg" \
    -resize "${size}x${size}" -channel A -threshold 50% +channel \
    "$work/full$size.png"
}

for size in 48 32 16; do
  draw "$size"
  "$convert" "$work/full$size.png" -dither None -colors 16 "PNG32:$work/c16_$size.png"
  "$convert" "$work/full$size.png" -dither None -colors 255 "PNG32:$work/c256_$size.png"
done

icotool -c -o quorvela.ico \
  -b 4 "$work/c16_48.png" "$work/c16_32.png" "$work/c16_16.png" \
  -b 8 "$work/c256_48.png" "$work/c256_32.png" "$work/c256_16.png" \
  -b 24 "$work/full48.png" "$work/full32.png" "$work/full16.png"
icotool -l quorvela.ico
