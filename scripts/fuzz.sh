#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan (build-fuzz, no Qt)
# and runs each one, coverage-guided, for SECONDS (default 60), starting from its committed seed
# corpus (fuzz/<area>/corpus/<target>/). Inputs that reach new code are kept in
# build-fuzz/corpus/<target>/ and grow from run to run. Prints each target's executions and
# executions per second; fails when a target crashes, and tells where the input that did it is.
#
#   scripts/fuzz.sh [--jobs N] [--build-only] [SECONDS] [TARGET...]
#
# --jobs N runs N targets at once (default 1, so that executions per second compare).
# --build-only builds the targets and runs none (the test command builds them ahead).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
only=()
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="${2:-}"; shift $(( $# > 1 ? 2 : 1 )) ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    --build-only) build_only=1; shift ;;
    -*) echo "usage: scripts/fuzz.sh [--jobs N] [--build-only] [SECONDS] [TARGET...]" >&2; exit 2 ;;
    *) if [[ "$1" =~ ^[1-9][0-9]*$ ]]; then seconds="$1"; else only+=("$1"); fi; shift ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: --jobs takes a whole number, not '$jobs'" >&2
  exit 2
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLV_WERROR=ON -DLV_BUILD_UI=OFF -DLV_LIBFUZZER=ON > build-fuzz/configure.log 2>&1 ||
  { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target fuzzers
[ "$build_only" -eq 0 ] || exit 0

# Every undefined behaviour and every leak is a crash; a single input running 25 s is a hang.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
logs=build-fuzz/logs
mkdir -p "$logs"

run_one() {   # name program seeds
  local name=$1 program=$2 seeds=$3
  local work=build-fuzz/corpus/$name crashes=build-fuzz/crashes/$name
  mkdir -p "$work" "$crashes"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  if "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "${dirs[@]}" > "$logs/$name.log" 2>&1; then
    awk -v name="$name" -F': *' '
      /^stat::number_of_executed_units/ {runs = $NF}
      /^stat::average_exec_per_sec/ {rate = $NF}
      /^stat::peak_rss_mb/ {rss = $NF}
      END {printf "%-24s %12d runs %9d exec/s %6d MB peak, no crash\n", name, runs, rate, rss}' "$logs/$name.log"
  else
    echo "$name: CRASH, see $logs/$name.log; the input is in $crashes/"
    grep -m 3 -E "ERROR: |runtime error|SUMMARY" "$logs/$name.log" || tail -20 "$logs/$name.log"
    return 1
  fi
}

failed=0
running=0
while read -r name program seeds; do
  [ -n "$name" ] || continue
  if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
  run_one "$name" "$program" "$seeds" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done < build-fuzz/fuzzers.txt
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target crashed; add its input to the target's corpus folder with the fix" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds} s without a crash"
