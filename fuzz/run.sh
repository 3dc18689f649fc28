#!/usr/bin/env bash
# Runs each libFuzzer target for a set time on a copy of its corpus from
# fuzz/corpus/<target>/ plus a fresh working corpus, both in the build tree.
# New inputs go to the working corpus; a crash, leak, time-out or broken
# property leaves its input under <build>/fuzz/artifacts/ and fails the run.
# The targets run side by side: each runs for its set time whatever the CPU
# gives it, so one after another would only add up the waiting.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail

build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(crunched_fuzzer key_decoder_fuzzer pipe_decoder_fuzzer ask_question_fuzzer)
fi

root="$build/fuzz/runs"
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
# The Makefile passes the sanitizer options of the whole project; these are
# for a run by hand.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../cmake/lsan.supp}"

pids=()
for t in "${targets[@]}"; do
  work="$root/$t/new"
  copy="$root/$t/corpus"
  rm -rf "${root:?}/$t"
  mkdir -p "$work" "$copy"
  cp "$here/corpus/$t/"* "$copy/"
  # -timeout fails an input that runs this long: a hang, never a slow machine.
  (
    status=0
    "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 \
      -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$artifacts/$t-" \
      "$work" "$copy" >"$root/$t/log" 2>&1 || status=$?
    echo "$status" >"$root/$t/status"
  ) &
  pids+=($!)
done
wait "${pids[@]}"

# The reports in the order the targets were given, once all have ended.
failed=0
passed=0
for t in "${targets[@]}"; do
  log="$root/$t/log"
  status=$(cat "$root/$t/status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  corpus=$(ls "$root/$t/new" | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "$t: ${runs:-?} inputs in ${seconds}s, $corpus new corpus entries"
    passed=$((passed + 1))
  else
    echo "$t: FAILED (exit $status) after ${runs:-?} inputs; log: $log" >&2
    grep -E "ERROR|property broken|SUMMARY|Test unit written" "$log" >&2 || tail -20 "$log" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
