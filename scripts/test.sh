#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with warnings as errors, and runs every
# test: the main build's tests and then its Debian package; the core tests again under
# AddressSanitizer and UBSan, then a short coverage-guided run of every fuzz target; the threaded
# tests under ThreadSanitizer; once the main tests are done, the core's lower layers cross-built
# for Windows and their tests under Wine. The four lines run side by side. It ends with a table
# of where the time went.
#
# The sanitizer and fuzz builds start as soon as the main build is done, at the lowest CPU
# priority, one after another: the end-to-end tests spend much of their time waiting on the
# network, and the builds take what the tests leave. Each sanitizer line waits only for the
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

# phase NAME COMMAND...: runs one step and notes when it began and its time for the table at
# the end; a step that fails is marked so and its status returned.
phase_names=()
phase_began=()
phase_seconds=()
current_phase=""
phase_start=0
phase() {
  current_phase=$1
  phase_start=$SECONDS
  shift
  echo "=== $current_phase ==="
  local status=0
  "$@" || status=$?
  phase_names+=("$current_phase$([ "$status" -eq 0 ] || echo ' (FAILED)')")
  phase_began+=("$phase_start")
  phase_seconds+=($((SECONDS - phase_start)))
  current_phase=""
  return "$status"
}
print_phases() {
  if [ -n "$current_phase" ]; then
    phase_names+=("$current_phase (FAILED)")
    phase_began+=("$phase_start")
    phase_seconds+=($((SECONDS - phase_start)))
  fi
  [ ${#phase_names[@]} -gt 0 ] || return 0
  echo
  echo "=== where the time went (phases of the four test lines overlap) ==="
  printf '  %-40s %9s %14s\n' "phase" "began at" "took"
  local i
  for i in "${!phase_names[@]}"; do
    printf '  %-40s %6d:%02d %6d min %02d s\n' "${phase_names[$i]}" $((phase_began[i] / 60)) $((phase_began[i] % 60)) \
      $((phase_seconds[i] / 60)) $((phase_seconds[i] % 60))
  done
  printf '  %-40s %9s %6d min %02d s\n' "total" "" $((SECONDS / 60)) $((SECONDS % 60))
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
asan_pid=""
tsan_pid=""
windows_pid=""
on_exit() {
  # The builds ahead and the sanitizer test lines run in process groups of their own; none
  # outlives the run.
  local group
  for group in $ahead_pid $asan_pid $tsan_pid $windows_pid; do
    kill -- "-$group" 2>/dev/null || true
  done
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

# Three lines of tests run side by side: the main build's tests and its package; the ASan/UBSan
# tests and the fuzz run; the TSan tests. Each test phase mostly waits on loopback sockets and
# the cameras' time-outs, so one after another they left the cores idle for most of the run.
# The two sanitizer lines run in the background, each with its own log, shown when it ends; each
# phase notes when it began and how long it took, for the table at the end.
lines=$(mktemp -d)
line_phase() {   # LINE NAME COMMAND...: one phase of a background line, timed into LINE's notes
  local line=$1 name=$2 began=$SECONDS
  shift 2
  echo "=== $name ==="
  if "$@"; then
    echo "$name|$began|$((SECONDS - began))" >> "$lines/$line.phases"
  else
    echo "$name (FAILED)|$began|$((SECONDS - began))" >> "$lines/$line.phases"
    return 1
  fi
}
sanitizer_line() {
  line_phase asan "ASan/UBSan build (what is left)" wait_for asan &&
  line_phase asan "ASan/UBSan tests" ctest --test-dir build-fuzz --output-on-failure -j "$((2 * jobs))" \
    -L core --output-junit "$results/asan.xml" &&
  # Coverage-guided fuzzing: every fuzz target, built with the ASan/UBSan tests above, runs for
  # 10 seconds from its seed corpus, one per core at a time; a crash fails the run.
  line_phase asan "fuzz run" bash scripts/fuzz.sh --jobs "$jobs" "${LV_FUZZ_SECONDS:-10}"
}
tsan_line() {
  line_phase tsan "TSan build (what is left)" wait_for tsan &&
  line_phase tsan "TSan tests" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads \
    --output-junit "$results/tsan.xml"
}
# The Windows line starts when the main tests are done: its cross-build then takes the cores
# they leave, and its tests preload the main build's loopback guard into Wine. Without mingw-w64
# or Wine it skips with a message (scripts/setup.sh installs them); CI requires it.
windows_line() {
  line_phase windows "Windows (cross-build, Wine tests)" bash scripts/windows/test.sh --jobs "$jobs" \
    --guard "$PWD/build/tests/support/loopback_guard/liblv_loopback_guard.so"
}
# Each line runs in a process group of its own, so that none of its tests outlives the run.
line_env="$(declare -f line_phase wait_for sanitizer_line tsan_line windows_line); set -o pipefail; jobs=$jobs; ahead=$ahead;
  ahead_pid=$ahead_pid; lines=$lines; results=$results; SECONDS=$SECONDS"
setsid bash -c "$line_env; sanitizer_line" > "$lines/asan.log" 2>&1 &
asan_pid=$!
setsid bash -c "$line_env; tsan_line" > "$lines/tsan.log" 2>&1 &
tsan_pid=$!

# Most of the main build's cases wait on the network or on a camera's time-outs (a quarter of two
# cores is busy at two at once), so twice as many run at once as there are cores.
main_failed=0
phase "main tests" ctest --test-dir build --output-on-failure -j "$((2 * jobs))" \
  --output-junit "$results/main.xml" || main_failed=1

# The Debian package of the main build, and what it holds (half a minute).
setsid bash -c "$line_env; SECONDS=$SECONDS; windows_line" > "$lines/windows.log" 2>&1 &
windows_pid=$!

[ "$main_failed" -eq 1 ] || phase "package check" bash scripts/package.sh --build-dir build || main_failed=1

# show_line LINE PID: waits for a background line, shows its log and adds its phases to the table.
show_line() {
  local line=$1 pid=$2 ok=0
  wait "$pid" || ok=1
  cat "$lines/$line.log"
  if [ -e "$lines/$line.phases" ]; then
    while IFS='|' read -r name began took; do
      phase_names+=("$name")
      phase_began+=("$began")
      phase_seconds+=("$took")
    done < "$lines/$line.phases"
  fi
  return $ok
}
sanitizers_failed=0
show_line asan "$asan_pid" || sanitizers_failed=1
show_line tsan "$tsan_pid" || sanitizers_failed=1
windows_failed=0
show_line windows "$windows_pid" || windows_failed=1
[ "$main_failed" -eq 0 ] && [ "$sanitizers_failed" -eq 0 ] && [ "$windows_failed" -eq 0 ]
