#!/usr/bin/env bash
# Pictures of the proforma list and editor at 1366x768 and 1920x1080 under
# Xvfb, and the first page of the proforma document.
# Usage: bench/proforma/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/proforma}"
cmake --build "$build" --target proforma_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/proforma_demo" "$out"
if command -v pdftoppm >/dev/null; then
    pdftoppm -png -r 80 "$out/proforma.pdf" "$out/proforma_document"
fi
echo "pictures in $out"
