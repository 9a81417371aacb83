#!/usr/bin/env bash
# Pictures of the sale cancel and delete confirmations and of the sales report's
# preview, at 1366x768 and 1920x1080, under Xvfb.
# Usage: bench/sales_report/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/sales_report}"
cmake --build "$build" --target sales_report_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/sales_report_demo" "$out"
echo "pictures in $out"
