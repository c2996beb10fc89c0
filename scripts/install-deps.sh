#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libayatana-appindicator3-dev libbrotli-dev
  libsodium-dev libsqlite3-dev sqlite3 libssl-dev nlohmann-json3-dev libcpp-httplib-dev libgtest-dev
  xvfb xauth dbus-x11 dbus webkit2gtk-driver minisign imagemagick hyperfine
  x11-apps x11-utils xdotool openssl brotli xdg-utils desktop-file-utils
  librsvg2-bin
  libglib2.0-bin
  jq curl
  libqpdf-dev libpoppler-glib-dev libzip-dev libcairo2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another packaging that already carries npm.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "[install] installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
