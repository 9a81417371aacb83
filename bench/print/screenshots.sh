#!/usr/bin/env bash
# Pictures of the product list preview, and of its error view, under Xvfb.
# Usage: bench/print/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/print}"
cmake --build "$build" --target print_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/print_demo" "$out"
echo "pictures in $out"
