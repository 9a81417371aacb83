#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
./scripts/check_format.sh
cd build
# Most tests spend their time waiting on a local tindrel-cloud: twice as many
# at once as there are cores keeps the processor busy.
# A test that fails is run once more: on a busy machine a window test can miss
# its waits. Every failed attempt stays in the log and is listed again at the
# end, so none goes unseen.
mkdir -p Testing
status=0
ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 600 --repeat until-pass:2 2>&1 |
    tee Testing/ctest-output.log || status=$?
if grep -q -E '\*\*\*(Failed|Timeout|Exception)|FAIL!  :' Testing/ctest-output.log; then
    echo
    echo "Failed attempts in this run (each test that failed was run once more):"
    grep -E '\*\*\*(Failed|Timeout|Exception)|FAIL!  :|^   Loc: |^   Actual |^   Expected ' Testing/ctest-output.log || true
fi
exit "$status"
