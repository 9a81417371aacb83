#!/usr/bin/env bash
# Pictures of the dashboard (owner and sub-user), the loss and profit page,
# each tab of the report hub and the cash journal over a month of data, at
# 1366 x 768 and 1920 x 1080, under Xvfb.
# Usage: bench/dashboard/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/dashboard}"
cmake --build "$build" --target dashboard_demo tindrel-cloud >/dev/null
mkdir -p "$out"
for size in 1366x768 1920x1080; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/dashboard_demo" "$out" "$size"
done
echo "pictures in $out"
