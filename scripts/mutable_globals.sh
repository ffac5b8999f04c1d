#!/usr/bin/env bash
# Lists the mutable variables with static storage (namespace scope, class statics, function-local
# statics, thread-locals) defined in the program code of a build: the data and bss symbols of the
# core libraries, the Qt layer, the tool and the simulated camera. Constants are left out: the
# compiler's guard variables, vtables and type info, the k-named tables and the fixed text tables
# (they sit in bss because they are built at start-up, and nothing writes them afterwards).
#
#   scripts/mutable_globals.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
libs=$(ls "$build"/liblv_*.a "$build"/cli/liblv_cli.a "$build"/ui/liblumivane_ui.a "$build"/tools/camsim/libcamsim_lib.a 2>/dev/null)
objs=$(find "$build"/ui/CMakeFiles/lumivane.dir "$build"/cli/CMakeFiles/lumivane-cli.dir \
            "$build"/tools/camsim/CMakeFiles/lumivane-camsim.dir -name '*.o' 2>/dev/null)
# shellcheck disable=SC2086
nm -C --defined-only $libs $objs 2>/dev/null |
  awk '$2 ~ /^[bBdD]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -v -e '^guard variable' -e '^vtable' -e '^typeinfo' -e '^__' -e '^\.' -e '_GLOBAL__' \
          -e 'staticMetaObject' -e 'qt_' -e '::k[A-Z][A-Za-z]*$' \
          -e '^lv::g_connectStateText$' -e '^lv::g_dpcHints$' -e '^lv::g_dpcMessages$' |
  sort -u
