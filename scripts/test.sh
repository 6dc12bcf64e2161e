#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test. Extra arguments go to ctest (for example -L kit).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${ZAVO_BUILD_DIR:-build}
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
