#!/usr/bin/env bash
# Pictures of the purchase list with data, a search, a status chip and the
# details dialog, under Xvfb.
# Usage: bench/purchase_list/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/purchase_list}"
cmake --build "$build" --target purchase_list_demo tindrel-cloud >/dev/null
mkdir -p "$out"
for size in 1366x768 1920x1080; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/purchase_list_demo" "$out" "$size"
done
echo "pictures in $out"
