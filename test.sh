#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
./scripts/check_format.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
