#!/usr/bin/env bash
# The long run of the client's core against the simulated camera: 1080p video, a reconnect every
# 3 seconds, the camera's faults in turn (a fresh camera every 20 seconds). Prints the first,
# last and highest resident memory, open descriptors and threads, and whether they stayed flat.
#
#   bash scripts/soak.sh [MINUTES]     (default 60)
#
# Exit status 0 when they stayed flat.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-60}"
case "$minutes" in
  ''|*[!0-9]*|0) echo "usage: $0 [MINUTES]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target bench_soak lumivane-camsim
exec build/bench/soak/bench_soak --camsim build/tools/camsim/lumivane-camsim --seconds $((minutes * 60))
