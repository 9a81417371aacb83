#!/usr/bin/env bash
# Pictures of the sale payment page (fresh, and with an amount typed) and of
# the serial-number picker in both wordings, at 1366x768, under Xvfb.
# Usage: bench/sale_payment/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/sale_payment}"
cmake --build "$build" --target sale_payment_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/sale_payment_demo" "$out"
echo "pictures in $out"
