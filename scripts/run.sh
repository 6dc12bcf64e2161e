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
if [[ $# -gt 0 ]]; then
  exec "$program" "$@"
fi
# No arguments: until the editor window exists, show the converter at work on a generated tone.
demo="$build/demo"
mkdir -p "$demo"
rm -f "$demo"/tone.wav "$demo"/tone.mp3
echo "generator input" >"$demo/tone.gen"
if ! "$program" --convert -q -f "TONE[freq=440,duration=3,sr=48000,nc=2]" "$demo/tone.gen" -o "$demo/tone.wav" \
    2>"$demo/tone.log"; then
  cat "$demo/tone.log" >&2
  exit 1
fi
echo "zavoaudio --convert: three-second tone into $demo" >&2
"$program" --convert "$demo/tone.wav" --to "MP3[bitrate=128]" --output "$demo"
for file in "$demo"/tone.wav "$demo"/tone.mp3; do
  echo "wrote $file ($(stat -c %s "$file") bytes)"
done
