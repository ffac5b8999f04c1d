#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with warnings as errors, and runs every
# test: the main build first, then its Debian package, then the core tests again under
# AddressSanitizer and UBSan, the threaded ones under ThreadSanitizer, and a short
# coverage-guided run of every fuzz target.
#
# Stress mode: `scripts/test.sh --repeat N` (or LV_TEST_REPEAT=N) runs the main build's tests N
# times while one busy loop per core keeps the machine fully loaded, as a crowded CI machine
# is, then tells which tests failed in how many of the runs. Tests that pass alone but fail
# under load are found here rather than on somebody else's change.
set -euo pipefail
cd "$(dirname "$0")/.."

repeat="${LV_TEST_REPEAT:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="${2:-}"; shift $(( $# > 1 ? 2 : 1 )) ;;
    --repeat=*) repeat="${1#--repeat=}"; shift ;;
    *) echo "usage: scripts/test.sh [--repeat N]" >&2; exit 2 ;;
  esac
done
if [ -n "$repeat" ] && ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: --repeat takes a whole number of runs, not '$repeat'" >&2
  exit 2
fi

bash scripts/setup.sh

jobs=$(nproc)
# Each ctest phase writes its results here; the skipped cases of all of them are listed at the end.
results=$(mktemp -d)
list_skips() { python3 scripts/ctest_skips.py "main=$results/main.xml" "ASan=$results/asan.xml" "TSan=$results/tsan.xml"; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON
cmake --build build -j "$jobs"

if [ -n "$repeat" ]; then
  busy=()
  stop_load() {
    if [ ${#busy[@]} -gt 0 ]; then
      kill "${busy[@]}" 2>/dev/null || true
      wait "${busy[@]}" 2>/dev/null || true
    fi
  }
  trap stop_load EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq "$jobs"); do
    ( while :; do :; done ) &
    busy+=($!)
  done

  declare -A failed=()
  logs=$(mktemp -d)
  for run in $(seq "$repeat"); do
    echo "=== run $run of $repeat, $jobs busy loops running ==="
    ctest --test-dir build --output-on-failure -j "$jobs" 2>&1 | tee "$logs/run-$run.log" || true
    # ctest ends its report with "The following tests FAILED:" and one "<n> - <name> (<why>)" a line.
    while read -r name; do
      failed[$name]=$(( ${failed[$name]:-0} + 1 ))
    done < <(awk '/The following tests FAILED:/ {list = 1; next}
                  list && /^[[:space:]]+[0-9]+ - / {sub(/^[[:space:]]+[0-9]+ - /, ""); sub(/ \(.*$/, ""); print}' \
                 "$logs/run-$run.log")
  done
  stop_load
  busy=()

  echo "=== stress: $repeat runs under load (logs in $logs) ==="
  if [ ${#failed[@]} -eq 0 ]; then
    echo "every test passed in all $repeat runs"
    exit 0
  fi
  for name in $(printf '%s\n' "${!failed[@]}" | sort); do
    echo "$name failed ${failed[$name]} of $repeat runs"
  done
  exit 1
fi

ctest --test-dir build --output-on-failure -j "$jobs" --output-junit "$results/main.xml"

# The Debian package of the main build, and what it holds (half a minute).
bash scripts/package.sh --build-dir build

# Sanitizers: the core alone (no Qt), its tests and fuzz replays.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLV_WERROR=ON \
      -DLV_BUILD_UI=OFF -DLV_SANITIZE=address,undefined
# Only what the labelled tests run (lv_tests_<label>, with the simulated camera).
cmake --build build-asan -j "$jobs" --target lv_tests_core
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L core --output-junit "$results/asan.xml"

# ThreadSanitizer: the threaded parts (connections, playback, renderer mailbox, workers).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON \
      -DLV_BUILD_UI=OFF -DLV_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target lv_tests_threads
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads --output-junit "$results/tsan.xml"

# Coverage-guided fuzzing: every fuzz target built with clang, libFuzzer, ASan and UBSan runs for
# 5 seconds from its seed corpus, one per core at a time; a crash fails the run. The clang build
# of what the targets link takes about three CPU-minutes, and the run about 45 s on two cores.
bash scripts/fuzz.sh --jobs "$jobs" "${LV_FUZZ_SECONDS:-5}"

list_skips
