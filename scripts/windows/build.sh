#!/usr/bin/env bash
# Cross-builds the core's lower layers and their tests for 64-bit Windows with mingw-w64, with
# warnings as errors, into build-windows/ (or the folder given). FFmpeg and GoogleTest come
# from the cache folder, built there first when they are not.
# Usage: scripts/windows/build.sh [BUILD_DIR [JOBS]]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-windows}
jobs=${2:-5}
ffmpeg=$(bash scripts/windows/ffmpeg.sh "$jobs" | tail -1)
gtest=$(bash scripts/windows/googletest.sh "$jobs" | tail -1)
# pkg-config's findings stay in the build's cache: when the libraries' folders are others than
# the last configure's (another cache folder), the configure starts afresh.
prefixes="$ffmpeg;$gtest"
fresh=()
if [ -e "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.lv-prefixes" 2> /dev/null)" != "$prefixes" ]; then
  fresh=(--fresh)
fi
mkdir -p "$dir"
cmake "${fresh[@]}" -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "-DLV_WINDOWS_PREFIXES=$prefixes"
echo "$prefixes" > "$dir/.lv-prefixes"
cmake --build "$dir" -j "$jobs"
