#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those
# that are missing. Silent when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev
  fonts-dejavu-core fonts-dejavu-extra  # the narrow sans that stands in for the handheld's dialog font
  llvm clang            # llvm-rc compiles the resource script; clang preprocesses it
  xauth xvfb            # a real X display for the run command, screenshots and the stacking tests
  libx11-dev libxcb1-dev  # the keyboard focus on X without a window manager; the tests watch the X server
  locales               # the sources of the decimal-comma locale a runtime test makes
  # The real-kernel test: an ARM board under emulation, a static ARM build of
  # our sources, the guest's initramfs, and apt-get download of its packages.
  qemu-system-arm g++-arm-linux-gnueabihf cpio gzip apt debian-archive-keyring
  libclang-rt-14-dev    # libFuzzer and the sanitizers' runtimes for the clang fuzz build
  libbenchmark-dev time # the benchmarks; GNU time for the start-up and memory measurement
)
[ $# -eq 0 ] || { echo "install-deps: takes no arguments" >&2; exit 2; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
