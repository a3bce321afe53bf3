#!/usr/bin/env bash
# Runs inside a private D-Bus session: starts a Secret Service on a throwaway
# keyring and the throwaway MariaDB and SSH servers (test-servers.sh), runs the
# command given, then stops what it started.
set -uo pipefail
source "$(dirname "$0")/test-servers.sh"
scratch=$(mktemp -d /tmp/dltest.XXXXXX)
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

keyring_pid=""
if command -v gnome-keyring-daemon >/dev/null; then
  # The password only unlocks this run's own keyring in the scratch folder.
  eval "$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets)" || true
  eval "$(gnome-keyring-daemon --start --components=secrets)" || true
  keyring_pid=${GNOME_KEYRING_PID:-}
fi
# Tell the tests about the Secret Service only once it has kept and given back a
# secret; otherwise say so loudly, as its tests are then skipped.
if command -v secret-tool >/dev/null \
   && printf 'probe' | secret-tool store --label='datelens test probe' dltest probe 2>/dev/null \
   && [ "$(secret-tool lookup dltest probe 2>/dev/null)" = probe ]; then
  secret-tool clear dltest probe 2>/dev/null || true
  export DL_SECRET_SERVICE=1
else
  echo "test-services: no working Secret Service; the credential store tests will be skipped" >&2
fi

cleanup() {
  dl_servers_stop
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! dl_servers_start; then
  echo "test-services: the MySQL and SSH test servers did not start" >&2
  exit 1
fi

"$@"
