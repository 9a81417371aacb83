#!/usr/bin/env bash
# Pictures of the article purchase list with data, its row menu, the delete
# confirmation and the empty card, under Xvfb.
# Usage: bench/purchase_article_list/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/purchase_article_list}"
cmake --build "$build" --target purchase_article_list_demo tindrel-cloud >/dev/null
mkdir -p "$out"
for size in 1366x768 1920x1080 1000x700; do
    xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/purchase_article_list_demo" "$out" "$size"
done
echo "pictures in $out"
