#!/usr/bin/env bash
# Pictures of the purchase screen with a cart, the line pop-up (with prices
# typed wrong), the payment page (with amounts typed wrong) and the edit
# screen of a stored purchase with its payment page, at 1366x768 and
# 1920x1080, under Xvfb.
# Usage: bench/purchase/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/purchase}"
cmake --build "$build" --target purchase_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/purchase_demo" "$out"
echo "pictures in $out"
