#!/usr/bin/env bash
# Runs a fuzz target on its seed corpus for a number of seconds.
#
#   tests/fuzz/run-fuzz.sh FUZZ_TARGET [SECONDS] [CORPUS_DIR]
#
# New inputs go to CORPUS_DIR (default: a scratch folder removed at the end);
# the seeds are only read: tests/fuzz/corpus-NAME for fuzz_NAME where that
# folder exists (the settings file's), else tests/fuzz/corpus (the import's). A crash, a sanitizer report, a
# leak, an input that takes more than 30 s or more than 3 GB ends the run with
# a failure and leaves the input as crash-*, timeout-* or oom-* in the current
# folder.
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$fuzzer")
seeds="$here/corpus"
[ -d "$here/corpus-${name#fuzz_}" ] && seeds="$here/corpus-${name#fuzz_}"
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
    -print_final_stats=1 "$corpus" "$seeds"
