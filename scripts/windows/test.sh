#!/usr/bin/env bash
# The Windows phase of the test command: cross-builds the core's lower layers and their tests
# for 64-bit Windows (scripts/windows/build.sh) and runs the tests under Wine, in a Wine prefix
# made for this run in a temporary folder, with the loopback guard preloaded into Wine.
#
# Usage: scripts/windows/test.sh [--jobs N] [--guard PATH]
#   --guard: the Linux build's loopback guard (build/tests/support/loopback_guard/...); built
#            here from its source when not given.
# Without mingw-w64 or Wine it says so and skips (exit 0), unless LV_REQUIRE_WINDOWS_TESTS=1
# (CI), where it fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/common.sh

jobs=5
guard=""
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --guard) guard=$2; shift 2 ;;
    *) echo "usage: scripts/windows/test.sh [--jobs N] [--guard PATH]" >&2; exit 2 ;;
  esac
done

missing=()
command -v x86_64-w64-mingw32-g++-posix > /dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -n "$(lv_wine64 2> /dev/null)" ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${LV_REQUIRE_WINDOWS_TESTS:-0}" = 1 ]; then
    echo "windows: ${missing[*]} not installed, and this run requires the Windows tests (scripts/setup.sh installs them)" >&2
    exit 1
  fi
  echo "windows: SKIPPED: ${missing[*]} not installed (scripts/setup.sh installs them)"
  exit 0
fi

tmp=$(mktemp -d)
prefix=$tmp/wineprefix
server_pid=""
# No Wine process outlives the run: the server is told to end, and every process of this
# prefix still there (Wine's services do not always follow their server) is ended by its id.
cleanup() {
  WINEPREFIX=$prefix timeout 10 wineserver -k 2> /dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2> /dev/null || true
  local p
  for p in /proc/[0-9]*; do
    if { tr '\0' '\n' < "$p/environ"; } 2> /dev/null | grep -qx "WINEPREFIX=$prefix"; then
      kill -9 "${p#/proc/}" 2> /dev/null || true
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "--- cross-build (FFmpeg and GoogleTest from the cache, built there when missing)"
bash scripts/windows/build.sh build-windows "$jobs"

if [ -z "$guard" ]; then
  guard=$tmp/liblv_loopback_guard.so
  cc -shared -fPIC -O2 -fvisibility=hidden -o "$guard" tests/support/loopback_guard/loopback_guard.c -ldl
fi
ffmpeg_bin=$(bash scripts/windows/ffmpeg.sh "$jobs" | tail -1)/bin
export LV_WINEPREFIX=$prefix
export LV_LOOPBACK_GUARD=$guard
export LV_WINE_DLL_PATH="Z:${ffmpeg_bin//\//\\}"
lv_wine_environment

echo "--- Wine prefix in $prefix"
# The server first, with the guard and a log of its own: it is the server that makes the
# connects of Wine's programs, so the guard's message about one of them lands in its log.
mkdir -p "$prefix"
wineserver --foreground --persistent 2> "$tmp/wineserver.log" &
server_pid=$!
timeout -k 5 120 "$(lv_wine64)" wineboot --init > "$tmp/wineboot.log" 2>&1 || {
  echo "windows: the Wine prefix could not be made:" >&2
  tail -20 "$tmp/wineboot.log" >&2
  exit 1
}

echo "--- tests under Wine"
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 300

echo "--- the loopback guard under Wine"
probe=$(timeout -k 5 60 "$(lv_wine64)" build-windows/tests/core_only/lv_guard_probe.exe 2>&1 || true)
if grep -q "not in place" <<< "$probe" || ! grep -q "test tried to reach 0\.0\.0\.0:9" "$tmp/wineserver.log"; then
  echo "windows: a connect outside the machine was not stopped under Wine:" >&2
  echo "$probe" >&2
  tail -5 "$tmp/wineserver.log" >&2
  exit 1
fi
echo "stopped: $(grep -m1 "test tried to reach" "$tmp/wineserver.log")"
