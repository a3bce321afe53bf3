#!/usr/bin/env bash
# Installs, builds and runs every test. Starts on loopback what the tests need (a
# private D-Bus session with an unlocked throwaway Secret Service keyring) and
# stops it again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" test
bash "$top/scripts/build.sh"
exec dbus-run-session -- bash "$top/scripts/test-services.sh" \
  ctest --test-dir "$top/build" --output-on-failure -j"$(nproc)"
