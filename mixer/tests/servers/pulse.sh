#!/usr/bin/env bash
# A private PulseAudio server for the device tests: no sound card, null sinks and a null source.
#   pulse.sh start DIR   starts it under DIR (home, runtime folder, ALSA configurations) and waits for it
#   pulse.sh stop DIR    ends the server started under DIR, by its process id
# Clients use: PULSE_SERVER=unix:DIR/runtime/pulse/native PULSE_CLIENTCONFIG=DIR/client.conf HOME=DIR/home
set -u
cmd=${1:-}
dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

if [[ "$cmd" == stop ]]; then
  if [[ -f "$dir/pulse.pid" ]]; then
    pid=$(cat "$dir/pulse.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$dir/pulse.pid"
  fi
  exit 0
fi
[[ "$cmd" == start ]] || { echo "unknown command $cmd" >&2; exit 2; }
command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; exit 1; }
command -v pactl >/dev/null || { echo "pactl is not installed" >&2; exit 1; }

mkdir -p "$dir/home" "$dir/runtime" "$dir/filehome"
chmod 700 "$dir/runtime"
socket="$dir/runtime/pulse/native"
cat > "$dir/test.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=zavo_a rate=48000 sink_properties=device.description=ZavoCardA
load-module module-null-sink sink_name=zavo_b rate=48000 sink_properties=device.description=ZavoCardB
load-module module-null-source source_name=zavo_a_in rate=48000 description=ZavoCardA
set-default-sink zavo_a
set-default-source zavo_a_in
PA
cat > "$dir/client.conf" <<CONF
autospawn = no
default-server = unix:$socket
CONF
# ALSA through the pulse plug-in; the second home routes the default PCM to a file over null (its
# clients hide the server from the pulse package's hook, which would make the default PCM pulse).
cat > "$dir/home/.asoundrc" <<RC
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.pulse { type pulse }
ctl.pulse { type pulse }
RC
cat > "$dir/filehome/.asoundrc" <<RC
pcm.!default { type file slave { pcm "null" } file "$dir/out.raw" format "raw" }
ctl.!default { type pulse server "unix:$socket" }
RC

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse"
export PULSE_STATE_PATH="$dir/state" PULSE_CLIENTCONFIG="$dir/client.conf" PULSE_SERVER="unix:$socket"
start_server() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    --log-target=file:"$dir/pulse.log" "$@" -F "$dir/test.pa" </dev/null >/dev/null 2>&1 &
  echo $! > "$dir/pulse.pid"
}
wait_ready() {
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$(cat "$dir/pulse.pid")" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
start_server
if ! wait_ready; then
  "$0" stop "$dir"
  # Should the server refuse to run as root, the system mode runs it.
  start_server --system
  wait_ready || { echo "the PulseAudio server did not start; see $dir/pulse.log" >&2; "$0" stop "$dir"; exit 1; }
fi
exit 0
