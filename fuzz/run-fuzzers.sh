#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds, starting from its seed corpus
# (fuzz/seeds/<target>) and the corpus earlier runs left in the build folder.
# A crash, a leak, a time-out or running out of memory fails the run; the input that
# did it is left in <build>/fuzz-artifacts/.
#   fuzz/run-fuzzers.sh <build folder> <seconds> <target>...
set -uo pipefail
build=$1
seconds=$2
shift 2
source_dir="$(cd "$(dirname "$0")" && pwd)"
# An input that takes longer than this is reported as a time-out.
per_input_seconds=${FUZZ_INPUT_TIMEOUT:-25}

passed=0
failed=0
for target in "$@"; do
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target for ${seconds} s"
  # The first folder takes the new inputs; the seeds stay as committed.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout="$per_input_seconds" -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$source_dir/seeds/$target"; then
    passed=$((passed + 1))
  else
    echo "== $target FAILED; inputs that fail are in $artifacts"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
