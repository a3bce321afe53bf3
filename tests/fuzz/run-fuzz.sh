#!/usr/bin/env bash
# Runs the import's fuzz target on the seed corpus for a number of seconds.
#
#   tests/fuzz/run-fuzz.sh FUZZ_IMPORT [SECONDS] [CORPUS_DIR]
#
# New inputs go to CORPUS_DIR (default: a scratch folder removed at the end);
# the seeds in tests/fuzz/corpus are only read. A crash, a sanitizer report, a
# leak, an input that takes more than 30 s or more than 3 GB ends the run with
# a failure and leaves the input as crash-*, timeout-* or oom-* in the current
# folder.
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
scratch=""
if [ -n "${3:-}" ]; then
  corpus=$3
  mkdir -p "$corpus"
else
  scratch=$(mktemp -d /tmp/dlfuzz.XXXXXX)
  corpus=$scratch
  trap 'rm -rf "$scratch"' EXIT
fi
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1 \
  "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=65536 \
    -print_final_stats=1 "$corpus" "$here/corpus"
