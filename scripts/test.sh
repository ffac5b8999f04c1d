#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with warnings as errors, and runs every
# test: the main build first, then the core tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Sanitizers: the core alone (no Qt), its tests and fuzz replays.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_WERROR=ON \
      -DLV_BUILD_UI=OFF -DLV_SANITIZE=address,undefined
# Only what the labelled tests run (and the simulated camera some of them start).
targets_for() { ctest --test-dir "$1" -N -L "$2" | awk '/Test +#/ {print $3}'; }
# shellcheck disable=SC2046
cmake --build build-asan -j "$jobs" --target lumivane-camsim $(targets_for build-asan core)
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L core

# ThreadSanitizer: the threaded parts (connections, playback, renderer mailbox, workers).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON \
      -DLV_BUILD_UI=OFF -DLV_SANITIZE=thread
# shellcheck disable=SC2046
cmake --build build-tsan -j "$jobs" --target lumivane-camsim $(targets_for build-tsan threads)
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
