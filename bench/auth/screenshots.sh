#!/bin/sh
# Screenshots of the account screens under Xvfb, one PNG per mode.
#   bench/auth/screenshots.sh [build-folder] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/../build-auth}
out=${2:-$build/screenshots/auth}
mkdir -p "$out"
cmake --build "$build" --target auth_demo >/dev/null
for mode in signin signin-narrow signin-errors forgot signup signup-typing signup-narrow reset reset-narrow; do
    xvfb-run -a -s "-screen 0 1400x900x24" "$build/bin/auth_demo" "$mode" "$out/$mode.png"
    echo "$out/$mode.png"
done
