#!/usr/bin/env bash
# Pictures of the article list, the add-article and the edit-article forms under Xvfb.
# Usage: bench/catalogue/articles_screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/articles}"
cmake --build "$build" --target articles_demo tindrel-cloud >/dev/null
mkdir -p "$out"
for size in 1366x768 1920x1080; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/articles_demo" "$out" "$size"
done
echo "pictures in $out"
