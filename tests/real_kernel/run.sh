#!/usr/bin/env bash
# The real bus on a real kernel: boots Debian's armhf kernel under QEMU
# (vexpress-a9) with its own I2C adapter driver and i2c-dev, and QEMU's
# emulated serial EEPROM at 0x50, then drives "I2C2:" with a static ARM build
# of the project's own core calls, stream front and i2c-dev back end.
#
#   tests/real_kernel/run.sh <source dir> <work dir>
#
# Installs nothing (scripts/install-deps.sh does). The guest's Debian
# packages are fetched once and kept in ~/.cache/quorvela (or
# $QUORVELA_CACHE), keyed by their versions; QUORVELA_GUEST_REFRESH=1 looks
# for newer ones.
set -euo pipefail

src=$(cd "${1:?source dir}" && pwd)
work=$(mkdir -p "${2:?work dir}" && cd "$2" && pwd)
here="$src/tests/real_kernel"
cache="${QUORVELA_CACHE:-${XDG_CACHE_HOME:-${HOME:-$work}/.cache}/quorvela}/armhf-guest"
say() { echo "real-kernel: $*"; }
die() { echo "real-kernel: FAIL: $*" >&2; exit 1; }

for tool in qemu-system-arm arm-linux-gnueabihf-g++ cpio gzip dpkg-deb apt-get timeout od; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done
cross_lib=/usr/arm-linux-gnueabihf/lib
[ -e "$cross_lib/libc.so.6" ] || die "$cross_lib/libc.so.6 is missing: run scripts/install-deps.sh"

# ---- 1. The guest's packages, fetched under a private apt for armhf -----------
fetch_guest() {
  local apt="$cache/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$cache/debs"
  : > "$apt/status"
  {
    echo 'APT::Architecture "armhf";'
    echo 'APT::Architectures { "armhf"; };'
    echo "Dir::State \"$apt\";"
    echo "Dir::State::Lists \"$apt/lists\";"
    echo "Dir::State::status \"$apt/status\";"
    echo "Dir::Cache \"$apt/cache\";"
    echo 'Acquire::Languages "none";'
    # apt would hand the download to its own user, who cannot write here.
    [ "$(id -u)" -eq 0 ] && echo 'APT::Sandbox::User "root";'
  } > "$apt/apt.conf"
  export APT_CONFIG="$apt/apt.conf"
  say "fetching the armhf guest packages (once)"
  apt-get update -qq >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; die "apt-get update for armhf failed"; }
  local kpkg
  kpkg=$(apt-cache depends linux-image-armmp | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
  [ -n "$kpkg" ] || die "no kernel package behind linux-image-armmp"
  local pkgs=("$kpkg" busybox-static i2c-tools libi2c0) debs=() p v f
  for p in "${pkgs[@]}"; do
    v=$(apt-cache policy "$p" | awk '/Candidate:/ {print $2}')
    [ -n "$v" ] && [ "$v" != "(none)" ] || die "no armhf candidate for $p"
    f=$(ls "$cache/debs/${p}_"*"_armhf.deb" 2>/dev/null | grep -F "_${v//:/%3a}_" | head -1 || true)
    if [ -z "$f" ]; then
      (cd "$cache/debs" && apt-get download -qq "$p=$v") || die "apt-get download $p=$v failed"
      f=$(ls "$cache/debs/${p}_"*"_armhf.deb" | grep -F "_${v//:/%3a}_" | head -1)
    fi
    debs+=("$f")
  done
  unset APT_CONFIG
  local kver=${kpkg#linux-image-}
  local key
  key=$(printf '%s\n' "${debs[@]##*/}" | sha256sum | cut -c1-12)
  local root="$cache/root-$kver-$key"
  if [ ! -e "$root/.complete" ]; then
    rm -rf "$root" && mkdir -p "$root"
    # Of the kernel only what the guest boots and loads.
    dpkg-deb --fsys-tarfile "${debs[0]}" | tar -x -C "$root" --wildcards \
      "./boot/vmlinuz-$kver" "./usr/lib/linux-image-$kver/vexpress-v2p-ca9.dtb" \
      "*/kernel/drivers/i2c/i2c-dev.ko*" "*/kernel/drivers/i2c/busses/i2c-versatile.ko*"
    for f in "${debs[@]:1}"; do dpkg-deb -x "$f" "$root"; done
    touch "$root/.complete"
  fi
  printf '%s %s\n' "$kver" "$root" > "$cache/current"
}

if [ "${QUORVELA_GUEST_REFRESH:-0}" = 1 ] || [ ! -s "$cache/current" ] ||
   [ ! -e "$(cut -d' ' -f2 "$cache/current")/.complete" ]; then
  fetch_guest
fi
read -r kver guest < "$cache/current"
kernel="$guest/boot/vmlinuz-$kver"
dtb="$guest/usr/lib/linux-image-$kver/vexpress-v2p-ca9.dtb"
mod_dev=$(find "$guest" -name 'i2c-dev.ko*' | head -1)
mod_bus=$(find "$guest" -name 'i2c-versatile.ko*' | head -1)
for f in "$kernel" "$dtb" "$mod_dev" "$mod_bus" "$guest/bin/busybox" "$guest/usr/sbin/i2ctransfer"; do
  [ -e "$f" ] || die "guest file missing: $f (QUORVELA_GUEST_REFRESH=1 fetches again)"
done
case "$mod_dev$mod_bus" in *.ko.*) die "compressed kernel modules: unpack them before packing";; esac

# ---- 2. The test program, built for ARM from the project's sources ------------
sources=(
  "$src"/platform/core/*.cpp
  "$src"/platform/i2c_driver/*.cpp
  "$src"/platform/i2c_driver/linux/*.cpp
  "$here"/*.cpp
)
program="$work/quorvela-real-kernel"
stale=0
[ -e "$program" ] || stale=1
for f in "${sources[@]}" "$src"/platform/core/*.h "$src"/platform/i2c_driver/*.h "$src"/platform/i2c_driver/linux/*.h; do
  [ "$f" -nt "$program" ] && stale=1
done
if [ "$stale" = 1 ]; then
  say "building the ARM test program"
  arm-linux-gnueabihf-g++ -std=c++20 -O1 -static -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror \
    -I"$src/platform" "${sources[@]}" -o "$program.tmp"
  mv "$program.tmp" "$program"
fi

# ---- 3. The initramfs ----------------------------------------------------------
stage="$work/initramfs"
rm -rf "$stage"
mkdir -p "$stage"/{bin,sbin,usr/bin,usr/sbin,lib/arm-linux-gnueabihf,proc,sys,dev,tmp}
cp "$guest/bin/busybox" "$stage/bin/"
cp "$here/init" "$stage/init"
chmod 755 "$stage/init"
cp "$mod_dev" "$mod_bus" "$stage/lib/"
cp "$program" "$stage/bin/quorvela-real-kernel"
for t in i2cdetect i2ctransfer i2cdump; do cp "$guest/usr/sbin/$t" "$stage/usr/sbin/"; done
cp -L "$cross_lib/ld-linux-armhf.so.3" "$stage/lib/"
cp -L "$cross_lib/libc.so.6" "$stage/lib/arm-linux-gnueabihf/"
cp -L "$(find "$guest" -name 'libi2c.so.0' | head -1)" "$stage/lib/arm-linux-gnueabihf/"
(cd "$stage" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initrd.gz"

# ---- 4. The EEPROM image: erased, exactly the emulated size -------------------
image="$work/ee.bin"
head -c 32768 /dev/zero | tr '\0' '\377' > "$image"

# ---- 5. Boot ---------------------------------------------------------------------
say "booting $kver under QEMU"
log="$work/console.log"
set +e
timeout 180 qemu-system-arm -M vexpress-a9 -m 256 -nographic -no-reboot -audiodev none,id=snd0 \
  -kernel "$kernel" -dtb "$dtb" -initrd "$work/initrd.gz" \
  -append 'console=ttyAMA0 quiet panic=-1' \
  -drive file="$image",format=raw,if=none,id=ee \
  -device at24c-eeprom,bus=i2c,address=0x50,rom-size=32768,drive=ee \
  </dev/null >"$log" 2>&1
qemu_rc=$?
set -e
tr -d '\r' < "$log" | grep -E '^(guest|i2ctransfer|QUORVELA)' || true
[ $qemu_rc -eq 124 ] && die "QEMU did not finish within 180 s (console: $log)"

# ---- 6. The guest's verdict --------------------------------------------------------
tr -d '\r' < "$log" | grep -qx 'QUORVELA-REAL-KERNEL: PASS' || die "the guest did not pass (console: $log)"

# ---- 7. The bytes in the image, seen from the host -----------------------------
bytes() { od -A n -t x1 -v -j "$1" -N "$2" "$image" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
check() {  # check <what> <offset> <count> <expected>
  local got
  got=$(bytes "$2" "$3")
  [ "$got" = "$4" ] || die "image at $2 ($1): $got, expected $4"
}
check Integer 0 4 "ef be ad de"
check Double 1000 8 "18 2d 44 54 fb 21 09 40"
check String 2000 10 "62 65 6e 63 68 2d 30 31 00 00"
check "untouched after the Integer" 4 2 "ff ff"
say "PASS: scan, Integer, Double and String over i2c-dev on Linux $kver; image checked on the host"
