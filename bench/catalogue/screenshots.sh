#!/usr/bin/env bash
# Pictures of the catalogue with data, the add form and the stock dialog, under Xvfb,
# then the catalogue at shop size typed into.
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
# A shop-size catalogue on the small screen: loading notice, typing and erasing, each key timed.
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/catalogue_demo" "$out/big" 1366x768 20000
echo "pictures in $out"
