#!/usr/bin/env bash
# Runs a command on its own virtual X server (a free display, size from
# DL_SCREEN_SIZE, default 1280x900) and stops the server afterwards.
#   scripts/xvfb-run.sh COMMAND...
set -euo pipefail
size=${DL_SCREEN_SIZE:-1280x900}
scratch=$(mktemp -d /tmp/dlxvfb.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display number and reports it on the descriptor given.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
"$@"
