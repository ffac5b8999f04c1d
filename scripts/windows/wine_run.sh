#!/usr/bin/env bash
# Runs one Windows program under Wine, as ctest's emulator for the Windows build and by hand:
#   scripts/windows/wine_run.sh PROGRAM.exe [ARGS...]
# The prefix, the loopback guard and the DLL folders come from the environment that
# scripts/windows/test.sh sets (LV_WINEPREFIX, LV_LOOPBACK_GUARD, LV_WINE_DLL_PATH); without
# them it uses a prefix under the cache folder and no guard. The program gets LV_WINE_TIMEOUT
# seconds (default 300), then it and its Wine server are ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
lv_wine_environment
exec timeout -k 5 "${LV_WINE_TIMEOUT:-300}" "$(lv_wine64)" "$@"
