#!/usr/bin/env bash
# Pictures of the sale edit screen and its payment page at 1366x768 and
# 1920x1080, under Xvfb.
# Usage: bench/sale_edit/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/sale_edit}"
cmake --build "$build" --target sale_edit_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/sale_edit_demo" "$out"
echo "pictures in $out"
