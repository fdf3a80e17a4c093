#!/usr/bin/env bash
# Builds the door's fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for SECONDS on a
# scratch copy of its seed corpus from fuzz/corpus/<target>/.
#
#   bench/fuzz.sh [SECONDS [JOBS]]    SECONDS per target (60), JOBS targets
#                                     run at once (1)
#
# Prints one line per target: the inputs executed and the findings (crash,
# leak, timeout and out-of-memory inputs kept by libFuzzer; 0 expected).
# Findings are copied to build-fuzz/fuzz-findings/<target>/ with the log;
# the exit status is 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${1:-60}"
jobs="${2:-1}"

scripts/ensure-packages clang cmake make libncurses-dev libgtest-dev
clang_major="$(clang++ -dumpversion | cut -d. -f1)"
scripts/ensure-packages "libclang-rt-${clang_major}-dev"

build="$root/build-fuzz"
build_log="$(mktemp)"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON \
  -DQUORVANE_TESTS=ON && cmake --build "$build" --target fuzz_targets \
  -j"$(nproc)"; } >"$build_log" 2>&1; then
  cat "$build_log"
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"

# Every input writes and flushes files: a memory file system keeps that fast.
scratch_base="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
scratch="$(mktemp -d "$scratch_base/quorvane-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
findings_dir="$build/fuzz-findings"
rm -rf "$findings_dir"

dictionary_for() {
  case "$1" in
    screen) echo ansi ;;
    telnet) echo telnet ;;
    markup | show_text | input) echo markup ;;
    *) echo dropfile ;;
  esac
}

# Runs one target and leaves "<name> <executions> <findings>" in its result.
run_target() {
  local name="$1" work="$scratch/$1"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  cp "$root/fuzz/corpus/$name/"* "$work/corpus/"
  # The fakes work in a temporary directory of their own: every path given
  # to the fuzzer is absolute.
  (cd "$work" && TMPDIR="$work/tmp" "$build/fuzz/${name}_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    -dict="$root/fuzz/dict/$(dictionary_for "$name").dict" \
    "$work/corpus" >"$work/log" 2>&1) || true
  local execs findings
  execs="$(awk '/^stat::number_of_executed_units:/ {print $2}' "$work/log")"
  if [ -z "$execs" ]; then
    execs="$(grep -o '^#[0-9]*' "$work/log" | tail -n 1 | tr -d '#')"
  fi
  findings="$(find "$work/artifacts" -type f | wc -l)"
  if [ -z "$execs" ]; then
    findings=$((findings + 1))  # the target did not run
    execs=0
  fi
  if [ "$findings" -gt 0 ]; then
    mkdir -p "$findings_dir/$name"
    cp "$work/artifacts/"* "$work/log" "$findings_dir/$name/" 2>/dev/null ||
      true
  fi
  echo "$name $execs $findings" >"$work/result"
  printf '%-18s %12s executions %4s findings\n' "$name" "$execs" "$findings"
}

targets=()
for src in fuzz/*_fuzz.cc; do
  name="$(basename "$src" _fuzz.cc)"
  targets+=("$name")
done

echo "fuzzing ${#targets[@]} targets for ${seconds} s each"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

total_execs=0
total_findings=0
for name in "${targets[@]}"; do
  read -r _ execs findings <"$scratch/$name/result"
  total_execs=$((total_execs + execs))
  total_findings=$((total_findings + findings))
done
printf '%-18s %12s executions %4s findings\n' total "$total_execs" \
  "$total_findings"
if [ "$total_findings" -gt 0 ]; then
  echo "findings kept in $findings_dir"
  exit 1
fi
