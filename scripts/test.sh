#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with warnings as errors, and runs every
# test: the main build first, then its Debian package, then the core tests again under
# AddressSanitizer and UBSan, a short coverage-guided run of every fuzz target, and the threaded
# tests under ThreadSanitizer. It ends with a table of where the time went.
#
# The sanitizer and fuzz builds start as soon as the main build is done, at the lowest CPU
# priority, one after another: the end-to-end tests spend much of their time waiting on the
# network, and the builds take what the tests leave. Each test phase then waits only for the
# part of its build that is not done yet.
#
# One ccache serves every build and every checkout of the tree: paths are taken relative to
# the tree, so a second clone hits the first one's objects.
#
# Stress mode: `scripts/test.sh --repeat N [--label REGEX]` (or LV_TEST_REPEAT=N) runs the main
# build's tests (those of the ctest labels REGEX matches, e.g. e2e) N times, two per core as the
# main test phase runs them, while one busy loop per core keeps the machine fully loaded, as a
# crowded CI machine is, then tells which tests failed in how many of the runs. Tests that pass
# alone but fail under load are found here rather than on somebody else's change.
set -euo pipefail
cd "$(dirname "$0")/.."

repeat="${LV_TEST_REPEAT:-}"
label=""
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="${2:-}"; shift $(( $# > 1 ? 2 : 1 )) ;;
    --repeat=*) repeat="${1#--repeat=}"; shift ;;
    --label) label="${2:-}"; shift $(( $# > 1 ? 2 : 1 )) ;;
    --label=*) label="${1#--label=}"; shift ;;
    *) echo "usage: scripts/test.sh [--repeat N [--label REGEX]]" >&2; exit 2 ;;
  esac
done
if [ -n "$repeat" ] && ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: --repeat takes a whole number of runs, not '$repeat'" >&2
  exit 2
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"

# phase NAME COMMAND...: runs one step and notes its time for the table at the end.
phase_names=()
phase_seconds=()
current_phase=""
phase_start=0
phase() {
  current_phase=$1
  phase_start=$SECONDS
  shift
  echo "=== $current_phase ==="
  "$@"
  phase_names+=("$current_phase")
  phase_seconds+=($((SECONDS - phase_start)))
  current_phase=""
}
print_phases() {
  if [ -n "$current_phase" ]; then
    phase_names+=("$current_phase (FAILED)")
    phase_seconds+=($((SECONDS - phase_start)))
  fi
  [ ${#phase_names[@]} -gt 0 ] || return 0
  echo
  echo "=== where the time went ==="
  local i
  for i in "${!phase_names[@]}"; do
    printf '  %-40s %4d min %02d s\n' "${phase_names[$i]}" $((phase_seconds[i] / 60)) $((phase_seconds[i] % 60))
  done
  printf '  %-40s %4d min %02d s\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
# Each ctest phase writes its results here; the skipped cases of all of them are listed at the end.
results=$(mktemp -d)
list_skips() {
  [ -e "$results/main.xml" ] || return 0
  echo
  echo "=== skipped cases ==="
  python3 scripts/ctest_skips.py "main=$results/main.xml" "ASan=$results/asan.xml" "TSan=$results/tsan.xml"
}
ahead_pid=""
on_exit() {
  # The builds ahead run in a process group of their own; none outlives the run.
  [ -z "$ahead_pid" ] || kill -- "-$ahead_pid" 2>/dev/null || true
  list_skips
  print_phases
}
trap on_exit EXIT
trap 'exit 130' INT TERM

phase "packages (setup.sh)" bash scripts/setup.sh

jobs=$(nproc)
main_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON
  cmake --build build -j "$jobs"
}
phase "main build" main_build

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
    echo "=== run $run of $repeat, $((2 * jobs)) tests at once, $jobs busy loops running ==="
    ctest --test-dir build --output-on-failure -j "$((2 * jobs))" ${label:+-L "$label"} 2>&1 | tee "$logs/run-$run.log" || true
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

# The sanitizer builds, the core alone (no Qt), and of each only what its tests run
# (lv_tests_<label>, with the simulated camera some of them start). The fuzz build (clang,
# libFuzzer's coverage, ASan and UBSan; scripts/fuzz.sh configures it) runs the core tests under
# ASan and UBSan too, so one build serves both; ThreadSanitizer needs a build of its own.
configure_sanitizers() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON \
        -DLV_BUILD_UI=OFF -DLV_SANITIZE=thread
}
phase "sanitizer configure" configure_sanitizers

# The builds that run behind the tests, each with its log and a file that says it finished.
ahead=$(mktemp -d)
build_ahead() {
  { bash scripts/fuzz.sh --build-only && cmake --build build-fuzz -j "$jobs" --target lv_tests_core; } \
    > "$ahead/asan.log" 2>&1 && touch "$ahead/asan.done" || return 1
  cmake --build build-tsan -j "$jobs" --target lv_tests_threads > "$ahead/tsan.log" 2>&1 &&
    touch "$ahead/tsan.done"
}
setsid nice -n 19 bash -c "$(declare -f build_ahead); jobs=$jobs; ahead=$ahead; build_ahead" &
ahead_pid=$!

# wait_for NAME: until the build ahead made NAME; shows its log when it failed.
wait_for() {
  while [ ! -e "$ahead/$1.done" ]; do
    if ! kill -0 "$ahead_pid" 2>/dev/null && [ ! -e "$ahead/$1.done" ]; then
      echo "test.sh: the $1 build failed:" >&2
      tail -50 "$ahead/$1.log" >&2
      return 1
    fi
    sleep 1
  done
}

# Most of the main build's cases wait on the network or on a camera's time-outs (a quarter of two
# cores is busy at two at once), so twice as many run at once as there are cores.
phase "main tests" ctest --test-dir build --output-on-failure -j "$((2 * jobs))" --output-junit "$results/main.xml"

# The Debian package of the main build, and what it holds (half a minute).
phase "package check" bash scripts/package.sh --build-dir build

phase "ASan/UBSan build (what is left)" wait_for asan
phase "ASan/UBSan tests" ctest --test-dir build-fuzz --output-on-failure -j "$((2 * jobs))" -L core \
  --output-junit "$results/asan.xml"

# Coverage-guided fuzzing: every fuzz target, built with the ASan/UBSan tests above, runs for
# 10 seconds from its seed corpus, one per core at a time; a crash fails the run.
phase "fuzz run" bash scripts/fuzz.sh --jobs "$jobs" "${LV_FUZZ_SECONDS:-10}"

phase "TSan build (what is left)" wait_for tsan
phase "TSan tests" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads \
  --output-junit "$results/tsan.xml"
