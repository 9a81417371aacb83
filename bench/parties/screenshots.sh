#!/usr/bin/env bash
# Pictures of the party lists and forms, the due-collection page with
# its invoice choices and the party ledger, at 1366x768 and 1920x1080, under Xvfb.
# Usage: bench/parties/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/parties}"
cmake --build "$build" --target party_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/party_demo" "$out"
echo "pictures in $out"
