#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Lumivane and the simulated camera, starts the simulated
# camera on 127.0.0.1 and Lumivane connected to it. Closing Lumivane stops the camera too.
# Arguments are passed to Lumivane (e.g. --help); CAMSIM_ARGS adds options of the simulated
# camera (see build/tools/camsim/lumivane-camsim --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lumivane lumivane-camsim

camsim_log=$(mktemp /tmp/lumivane-camsim.XXXXXX)
# shellcheck disable=SC2086
./build/tools/camsim/lumivane-camsim --bind=127.0.0.1 ${CAMSIM_ARGS:-} >"$camsim_log" 2>&1 &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null; wait "$camsim_pid" 2>/dev/null; rm -f "$camsim_log"' EXIT

for _ in $(seq 1 100); do
  grep -q "camsim: listening" "$camsim_log" && break
  if ! kill -0 "$camsim_pid" 2>/dev/null; then
    cat "$camsim_log" >&2
    echo "run: the simulated camera did not start" >&2
    exit 1
  fi
  sleep 0.1
done

./build/ui/lumivane --connect 127.0.0.1 "$@"
