#!/usr/bin/env bash
# Shows the main window with a calendar on a virtual X server and saves a
# screenshot of the screen as PNG.
#   scripts/screenshot.sh [out.png] [calendar.ics]
# Defaults: build/screenshot.png and samples/sample.ics. Builds first when the
# program is missing. Runs with a throwaway home, so no settings are touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshot.png}")
ics=$(realpath -m "${2:-$top/samples/sample.ics}")

if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  bash "$top/scripts/install-deps.sh" test
fi
[ -x "$top/build/app/datelens-pro" ] || bash "$top/scripts/build.sh"

# On a virtual X server of its own.
if [ -z "${DISPLAY_FROM_XVFB_RUN:-}" ]; then
  exec env DISPLAY_FROM_XVFB_RUN=1 bash "$top/scripts/xvfb-run.sh" bash "$0" "$out" "$ics"
fi

scratch=$(mktemp -d /tmp/dlshot.XXXXXX)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/home" "$scratch/run" && chmod 700 "$scratch/run"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run" \
  QT_QPA_PLATFORM=xcb "$top/build/app/datelens-pro" "$ics" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep "${DL_SCREENSHOT_WAIT:-4}"
kill -0 "$app_pid" 2>/dev/null || { echo "datelens-pro ended early" >&2; cat "$scratch/app.log" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
import -window root "$out"
echo "$out"
