#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and run Datelens Pro, and with
# "test" also what the tests need. Run as root.
set -euo pipefail
# fonts-noto-color-emoji: emoji in calendar texts show as pictures, not boxes.
# qt6-gtk-platformtheme (tests): the windows under a desktop's GTK theme, dark
# and light, on the virtual X server (xvfb).
want=(cmake ninja-build g++ pkg-config ca-certificates
      qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
      qtkeychain-qt6-dev libqt6keychain1 gnome-keyring libsecret-1-0
      libgtest-dev libgmock-dev libical-dev fonts-dejavu-core fonts-noto-color-emoji
      libmariadb-dev libssh2-1-dev libssl-dev)
if [ "${1:-}" = test ]; then
  want+=(python3 python3-dateutil dbus dbus-x11 libsecret-tools openssl
         xvfb xauth xdotool qt6-gtk-platformtheme tzdata locales imagemagick clang-14 libclang-rt-14-dev
         mariadb-server mariadb-client openssh-server openssh-client)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
