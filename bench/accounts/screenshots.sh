#!/usr/bin/env bash
# Pictures of the profile pages, the user role list and both role dialogs at 1366 x 768, under Xvfb.
# Usage: bench/accounts/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/accounts}"
cmake --build "$build" --target accounts_demo tindrel-cloud >/dev/null
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/accounts_demo" "$out"
echo "pictures in $out"
