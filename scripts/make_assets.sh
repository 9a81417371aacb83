#!/bin/sh
# Redraws the packaged PNG pictures of app/assets/images (run from anywhere;
# commit the files it writes). Needs the Qt 6 development files and Inter.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -fPIC -O1 "$root/scripts/make_assets.cpp" -o "$work/make_assets" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_assets" "$root/app/assets/images"
echo "Pictures written to $root/app/assets/images"
