#!/usr/bin/env bash
# Pictures of the expense and income registers, the entry forms, the category
# list and the dialogs at 1366 x 768 and 1920 x 1080, under Xvfb.
# Usage: bench/finance/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/finance}"
cmake --build "$build" --target finance_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/finance_demo" "$out"
echo "pictures in $out"
