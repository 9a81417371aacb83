#!/usr/bin/env bash
# Pictures of the party and finance dialogs, their choice lists opened, at
# 1366x768 under Xvfb (the whole screen, so pop-ups show).
# Usage: bench/parties/dialog_screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/party_dialogs}"
cmake --build "$build" --target party_dialogs_demo tindrel-cloud >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" "$build/bin/party_dialogs_demo" "$out"
echo "pictures in $out"
