#!/usr/bin/env bash
# Installs what building, running and testing need (Debian 12), only when missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev libqt6svg6
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-ipafont-gothic fonts-vlgothic fonts-noto-cjk fonts-nanum-coding fonts-dejavu-core fonts-thai-tlwg fontconfig
  xvfb xauth xdotool xclip x11-utils desktop-file-utils openbox
  fcitx5 fcitx5-anthy fcitx5-frontend-qt6 dbus-x11 libnss-wrapper libanthy1
  dbus-daemon dbus-bin
  at-spi2-core python3 python3-dbus python3-gi
  orca
  vim
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
