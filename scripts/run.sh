#!/usr/bin/env bash
# Sets the machine up, builds, and starts zavoaudio with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${ZAVO_BUILD_DIR:-build}
program="$build/bin/zavoaudio"
if [[ ! -x "$program" ]]; then
  echo "zavoaudio: the program is not built yet; only its libraries and their tests exist so far." >&2
  exit 1
fi
exec "$program" "$@"
