#!/usr/bin/env bash
# Cross-builds GoogleTest and GoogleMock for 64-bit Windows from the sources Debian ships in
# /usr/src/googletest, once per machine and version, into the cache folder.
#
# Prints the install folder on its last line. Usage: scripts/windows/googletest.sh [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

jobs=${1:-5}
version=$(dpkg-query -W -f='${Version}' googletest)
lv_start_cached_build googletest "$version"
echo "googletest: building $version for Windows" >&2
cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >&2
cmake --build "$work" -j "$jobs" >&2
cmake --install "$work" >&2
touch "$prefix/.done"
echo "$prefix"
