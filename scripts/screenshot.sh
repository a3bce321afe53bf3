#!/usr/bin/env bash
# Shows the main window with a calendar on a virtual X server and saves a
# screenshot of the screen as PNG.
#   scripts/screenshot.sh [out.png] [calendar.ics]
# With --prefs it opens the preferences dialog through its menu shortcut instead
# and saves one picture of the dialog per tab, prefs-tab1.png .. prefs-tab5.png:
#   scripts/screenshot.sh --prefs [out-folder] [calendar.ics]
# Defaults: build/screenshot.png (build/ for --prefs) and samples/sample.ics.
# DL_SCREENSHOT_SETTINGS names a settings file to start with.
# Builds first when the program is missing. Runs with a throwaway home, so no
# settings are touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
args=("$@")
prefs=""
if [ "${1:-}" = --prefs ]; then
  prefs=1
  shift
  out=$(realpath -m "${1:-$top/build}")
else
  out=$(realpath -m "${1:-$top/build/screenshot.png}")
fi
ics=$(realpath -m "${2:-$top/samples/sample.ics}")

if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
  bash "$top/scripts/install-deps.sh" test
fi
[ -x "$top/build/datelens-pro" ] || bash "$top/scripts/build.sh"

# On a virtual X server of its own.
if [ -z "${DISPLAY_FROM_XVFB_RUN:-}" ]; then
  exec env DISPLAY_FROM_XVFB_RUN=1 bash "$top/scripts/xvfb-run.sh" bash "$0" "${args[@]}"
fi

scratch=$(mktemp -d /tmp/dlshot.XXXXXX)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/home/.config" "$scratch/run" && chmod 700 "$scratch/run"
# A settings file to start with, for pictures of a filled dialog.
[ -n "${DL_SCREENSHOT_SETTINGS:-}" ] && cp "$DL_SCREENSHOT_SETTINGS" "$scratch/home/.config/dlpro-prefs.ini"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run" \
  QT_QPA_PLATFORM=xcb "$top/build/datelens-pro" "$ics" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep "${DL_SCREENSHOT_WAIT:-4}"
kill -0 "$app_pid" 2>/dev/null || { echo "datelens-pro ended early" >&2; cat "$scratch/app.log" >&2; exit 1; }

if [ -z "$prefs" ]; then
  mkdir -p "$(dirname "$out")"
  import -window root "$out"
  echo "$out"
  exit 0
fi

# The main window takes the keyboard (there is no window manager to give it) and
# the menu shortcut opens the dialog. Each tab is then chosen by a click on its
# caption: the tabs stand side by side from the left end of the tab bar, so a
# click a little right of the previous tab's end finds the next one.
main=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n1)
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --clearmodifiers ctrl+comma
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Preferences$' | head -n1)
sleep 1
mkdir -p "$out"
# Tab captions' centres in the dialog, measured on the default font; override
# with DL_PREFS_TAB_X="x1 x2 x3 x4 x5" for another font.
read -r -a tab_x <<<"${DL_PREFS_TAB_X:-55 151 280 434 578}"
for tab in 1 2 3 4 5; do
  xdotool mousemove --window "$dialog" "${tab_x[$((tab - 1))]}" 24 click 1
  xdotool mousemove --window "$dialog" 360 432 # keep the pointer off the controls
  sleep 0.5
  import -window "$dialog" "$out/prefs-tab$tab.png"
  echo "$out/prefs-tab$tab.png"
done
