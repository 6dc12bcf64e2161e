#!/usr/bin/env bash
# Installs what is missing, configures once and builds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${ZAVO_BUILD_DIR:-build}
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)"
