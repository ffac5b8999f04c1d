#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lumivane needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config ccache python3
  # clang with its libFuzzer and sanitizer runtimes, for the coverage-guided fuzz build
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6 widgets, OpenGL widgets and the Designer form compiler
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl1-mesa-dev
  libqt6svg6
  # FFmpeg for the video decoder, and the ffmpeg tool for test clips and reference figures
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev ffmpeg
  # audio playback
  libsdl2-dev
  # raw-Ethernet discovery (loaded at run time) and the test hosts' network namespaces
  libpcap-dev iproute2
  # reference G.726 codec for tests and the simulated camera
  libspandsp-dev
  # JSON lines of the simulated camera's control log
  nlohmann-json3-dev
  # the system calls of one "Change mac" press (one lock, one fsync'd write), counted by a test
  strace
  # the shared store of a production line: the client library, and the server the tests start
  # a throwaway cluster of (its binaries are under /usr/lib/postgresql/15/bin)
  libpq-dev postgresql
  # SHA-256 of firmware files in the station record
  libssl-dev
  # headless display with software OpenGL for the renderer tests and the screenshot
  xvfb xauth mesa-utils libgl1-mesa-dri
  # fonts so that widgets render text under Xvfb/offscreen
  fonts-dejavu-core
  # the Debian package: its dependencies (dpkg-shlibdeps), desktop entry check, setcap, and
  # a clean Debian 12 root to install it into (scripts/package.sh --install-test)
  dpkg-dev desktop-file-utils libcap2-bin file debootstrap
  # the Windows build: the mingw-w64 cross compilers (posix threads), zlib for FFmpeg's PNG
  # encoder, the assembler FFmpeg's decoders want, and Wine to run the tests
  mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm wine64 wine
)

# FFmpeg for Windows is built from Debian's own source package (scripts/windows/ffmpeg.sh), so
# apt needs source entries next to the binary ones. They are the machine's own Debian entries
# with the type changed, so they reach exactly the archives the packages come from.
SRC_LIST=/etc/apt/sources.list.d/lumivane-deb-src.sources
add_source_entries() {
  local from=/etc/apt/sources.list.d/debian.sources
  [ -e "$from" ] || return 1
  local want
  want=$(sed -e 's/^Types:.*/Types: deb-src/' "$from")
  if [ -e "$SRC_LIST" ] && [ "$(cat "$SRC_LIST")" = "$want" ]; then
    return 1
  fi
  echo "setup: adding source entries in $SRC_LIST"
  printf '%s\n' "$want" | $SUDO tee "$SRC_LIST" > /dev/null
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
need_update=0
if add_source_entries; then need_update=1; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -eq 0 ]; then
  [ "$need_update" -eq 0 ] || $SUDO apt-get update -qq
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
