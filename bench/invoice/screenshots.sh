#!/usr/bin/env bash
# Pictures of the sale invoice, the due receipt (wide, tablet and narrow) and
# an invoice preview with its error view, at 1366x768 and 1920x1080, under Xvfb.
# Usage: bench/invoice/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/invoice}"
cmake --build "$build" --target invoice_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/invoice_demo" "$out"
echo "pictures in $out"
