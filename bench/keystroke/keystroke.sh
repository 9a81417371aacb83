#!/usr/bin/env bash
# Keystrokes in the catalogue and the sale list, and the cold start, each on its own Xvfb.
# Usage: bench/keystroke/keystroke.sh [build folder]
set -euo pipefail
build="${1:-build}"
cmake --build "$build" --target bench_keystroke bench_cold_start tindrel-cloud >/dev/null
uptime
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_keystroke" catalogue
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_keystroke" sales
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_cold_start" 3
uptime
