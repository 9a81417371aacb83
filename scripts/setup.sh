#!/usr/bin/env bash
# Installs the Debian packages Tindrel needs to build, test and run.
# Safe to run again: when everything is present it makes no apt call at all.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-charts-dev qt6-svg-dev qt6-pdf-dev libqt6opengl6-dev
    qt6-translations-l10n
    qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev libmuparser-dev
    libxlsxwriter-dev libzip-dev libpugixml-dev libfreexl-dev
    librlottie-dev libsqlite3-dev libcpp-httplib-dev libssl-dev libzstd-dev
    fonts-inter fonts-dejavu-core fonts-noto-color-emoji fonts-urw-base35
    xvfb xauth xdotool imagemagick poppler-utils cups cups-client cups-daemon cups-filters ghostscript printer-driver-cups-pdf libcups2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
