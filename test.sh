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
ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 600
