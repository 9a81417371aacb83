#!/usr/bin/env bash
# Pictures of the point of sale with a cart, at 1366x768 and 1920x1080, and of
# a 1000-wide window scrolling sideways, under Xvfb.
# Usage: bench/pos/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/pos}"
cmake --build "$build" --target pos_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/pos_demo" "$out"
echo "pictures in $out"
