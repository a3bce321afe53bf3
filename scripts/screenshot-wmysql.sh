#!/usr/bin/env bash
# Shows the extra-data window filled from queries against the throwaway test
# MariaDB, on a virtual X server, and saves a picture of it as PNG.
#   scripts/screenshot-wmysql.sh [out.png]
# Default: build/screenshot-wmysql.png. Needs the built tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshot-wmysql.png}")
[ -x "$top/build/tests/export/test_wmysql" ] || bash "$top/scripts/build.sh"
mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d /tmp/dlshot.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANGUAGE=en \
  DL_WMYSQL_SCREENSHOT="$out" \
  bash "$top/scripts/xvfb-run.sh" bash "$top/scripts/test-servers.sh" "$top/build/tests/export/test_wmysql" screenshot
echo "$out"
