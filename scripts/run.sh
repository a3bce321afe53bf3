#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it on the sample calendar
# (or on the files given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
if [ $# -eq 0 ]; then set -- "$top/samples/sample.ics"; fi
exec "$top/build/datelens-pro" "$@"
