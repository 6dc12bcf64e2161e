#!/usr/bin/env bash
# A private JACK server for the device tests: the dummy driver, 48000 Hz, 256 frames, 2 in, 2 out.
#   jack.sh start DIR   starts it (server name zavo_test unless JACK_DEFAULT_SERVER names another)
#   jack.sh stop DIR    ends the server started under DIR, by its process id
# With ZAVO_SERVER_OWNER set to a process id, the server ends when that process does.
# Clients use: JACK_DEFAULT_SERVER=zavo_test (JACK_NO_START_SERVER=1 keeps them from starting one)
set -u
cmd=${1:-}
dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
name=${JACK_DEFAULT_SERVER:-zavo_test}

# The JACK registry has eight server slots, and a server that did not end cleanly (killed, as a
# test does on purpose) keeps its slot until a server of the same name starts and ends cleanly.
# release_slot NAME: start and end a server of that name, which fails at once while one runs.
release_slot() {
  JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 \
    jackd -n "$1" --no-realtime -d dummy -r 48000 -p 256 </dev/null >/dev/null 2>&1 &
  local p=$!
  if JACK_DEFAULT_SERVER="$1" JACK_NO_START_SERVER=1 timeout 5 jack_wait -w -t 5 >/dev/null 2>&1; then
    kill "$p" 2>/dev/null
  fi
  for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$p" 2>/dev/null
  wait "$p" 2>/dev/null
}

if [[ "$cmd" == stop ]]; then
  if [[ -f "$dir/jack.pid" ]]; then
    pid=$(cat "$dir/jack.pid")
    clean=1
    kill "$pid" 2>/dev/null || clean=0
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null && clean=0
    rm -f "$dir/jack.pid"
    [[ $clean == 1 ]] || release_slot "$(cat "$dir/jack.name" 2>/dev/null || echo "$name")"
  fi
  exit 0
fi
[[ "$cmd" == start ]] || { echo "unknown command $cmd" >&2; exit 2; }
for tool in jackd jack_wait; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
mkdir -p "$dir"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
echo "$name" > "$dir/jack.name"
launch() {
  jackd -n "$name" --no-realtime -d dummy -r 48000 -p 256 -C 2 -P "${ZAVO_JACK_PLAYBACK_PORTS:-2}" </dev/null >"$dir/jack.log" 2>&1 &
  echo $! > "$dir/jack.pid"
}
launch
# All slots held by servers that died: release those and try once more.
for _ in $(seq 1 100); do
  grep -q 'Too many servers' "$dir/jack.log" 2>/dev/null && break
  kill -0 "$(cat "$dir/jack.pid")" 2>/dev/null || break
  JACK_DEFAULT_SERVER="$name" jack_wait -c 2>/dev/null | grep -qx running && break
  sleep 0.1
done
if grep -q 'Too many servers' "$dir/jack.log" 2>/dev/null; then
  wait "$(cat "$dir/jack.pid")" 2>/dev/null
  for stale in $(grep -ao 'jack-[0-9]*:[^:[:cntrl:]]*:' /dev/shm/jack-shm-registry 2>/dev/null | sed 's/^jack-[0-9]*:\(.*\):$/\1/'); do
    [[ "$stale" == "$name" ]] || release_slot "$stale"
  done
  launch
fi
# A test program that dies without stopping the server takes it with it.
if [[ -n "${ZAVO_SERVER_OWNER:-}" ]]; then
  (server=$(cat "$dir/jack.pid")
   while kill -0 "$ZAVO_SERVER_OWNER" 2>/dev/null && kill -0 "$server" 2>/dev/null; do sleep 1; done
   kill "$server" 2>/dev/null) </dev/null >/dev/null 2>&1 &
fi
if ! JACK_DEFAULT_SERVER="$name" timeout 10 jack_wait -w -t 10 >/dev/null 2>&1; then
  echo "the JACK server did not start; see $dir/jack.log" >&2
  "$0" stop "$dir"
  exit 1
fi
exit 0
