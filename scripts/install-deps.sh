#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Safe to run again: only what is missing is installed.
#   scripts/install-deps.sh          native build and the program
#   scripts/install-deps.sh --all    also the Windows cross build, Wine, Xvfb and test tools
#   scripts/install-deps.sh --bench  also what bench/roq_vs_ffmpeg.sh needs: ffmpeg and photographs
set -euo pipefail

native=(cmake g++ make pkg-config libfltk1.3-dev libgtest-dev libgmock-dev libbenchmark-dev
        libstb-dev libasound2-dev binutils-mingw-w64-i686 clang-format)
extra=(clang libclang-rt-14-dev g++-mingw-w64-i686 mingw-w64-i686-dev xvfb xauth xdotool x11-utils
       x11-apps imagemagick ffmpeg wine wine32:i386 time openbox)

bench=(ffmpeg mate-backgrounds)

want=("${native[@]}")
if [ "${1:-}" = "--all" ]; then want+=("${extra[@]}"); fi
if [ "${1:-}" = "--bench" ]; then want+=("${bench[@]}"); fi

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  case "$p" in
    *:i386) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
done
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
