#!/usr/bin/env bash
# Pictures of the catalogue with data, the add form and the stock dialog, under Xvfb.
# Usage: bench/catalogue/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/catalogue}"
cmake --build "$build" --target catalogue_demo tindrel-cloud >/dev/null
mkdir -p "$out"
# The smallest laptop screen a shop uses, and a full-HD one.
for size in 1366x768 1920x1080; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/catalogue_demo" "$out" "$size"
done
echo "pictures in $out"
