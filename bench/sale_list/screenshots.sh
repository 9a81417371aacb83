#!/usr/bin/env bash
# Pictures of the sale list with data (list, sellers and products views) and of
# the sale details dialog, under Xvfb.
# Usage: bench/sale_list/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/sale_list}"
cmake --build "$build" --target sale_list_demo tindrel-cloud >/dev/null
mkdir -p "$out"
for size in 1366x768 1920x1080; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/sale_list_demo" "$out" "$size"
done
echo "pictures in $out"
