#!/usr/bin/env bash
# A private PipeWire daemon with WirePlumber for the device tests: no sound card, a dummy driver,
# two null sinks and a virtual source, all with the same description.
#   pipewire.sh start DIR   starts them under DIR (private runtime folder and session bus) and waits
#   pipewire.sh stop DIR    ends them, by the process group recorded under DIR
# DIR/daemon.pid holds the daemon's own process id. With ZAVO_SERVER_OWNER set to a process id,
# the servers end when that process does.
# Clients use: XDG_RUNTIME_DIR=DIR/runtime PIPEWIRE_RUNTIME_DIR=DIR/runtime
set -u
cmd=${1:-}
dir=${2:-}
[[ -n "$cmd" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

if [[ "$cmd" == stop ]]; then
  if [[ -f "$dir/pipewire.pid" ]]; then
    pid=$(cat "$dir/pipewire.pid")
    kill -TERM -- "-$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 -- "-$pid" 2>/dev/null
    rm -f "$dir/pipewire.pid"
  fi
  exit 0
fi

export XDG_RUNTIME_DIR="$dir/runtime" PIPEWIRE_RUNTIME_DIR="$dir/runtime" HOME="$dir/home"
export XDG_CONFIG_HOME="$dir/home/.config" XDG_STATE_HOME="$dir/home/.state"
unset PIPEWIRE_REMOTE

if [[ "$cmd" == inner ]]; then
  # Runs on the private session bus: the daemon, then the session manager once the socket is there.
  pipewire -c "$dir/test.conf" >"$dir/pipewire.log" 2>&1 &
  echo $! > "$dir/daemon.pid"
  for _ in $(seq 1 100); do [[ -S "$dir/runtime/pipewire-0" ]] && break; sleep 0.05; done
  wireplumber >"$dir/wireplumber.log" 2>&1 &
  # A test program that dies without stopping us takes the servers with it.
  if [[ -n "${ZAVO_SERVER_OWNER:-}" ]]; then
    while kill -0 "$ZAVO_SERVER_OWNER" 2>/dev/null; do sleep 1; done
    kill -- "-$(ps -o pgid= $$ | tr -d ' ')" 2>/dev/null
  fi
  wait
  exit 0
fi
[[ "$cmd" == start ]] || { echo "unknown command $cmd" >&2; exit 2; }
for tool in pipewire wireplumber pw-metadata dbus-run-session setsid; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

mkdir -p "$dir/runtime" "$dir/home/.config" "$dir/home/.state"
chmod 700 "$dir/runtime"
node() { # name class
  cat <<NODE
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "$1"
            node.description = "ZavoCard"
            media.class      = "$2"
            audio.position   = [ FL FR ]
            audio.rate       = 48000
            monitor.channel-volumes = true
            object.linger    = true
        }
    }
NODE
}
cat > "$dir/test.conf" <<CONF
context.properties = {
    core.daemon = true
    core.name   = pipewire-0
    default.clock.rate = 48000
    default.clock.min-quantum = 16
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
$(node zavo_a Audio/Sink)
$(node zavo_b Audio/Sink)
$(node zavo_in Audio/Source/Virtual)
]
CONF

setsid dbus-run-session -- bash "$0" inner "$dir" </dev/null >"$dir/session.log" 2>&1 &
echo $! > "$dir/pipewire.pid"
for _ in $(seq 1 200); do
  if pw-metadata -n default 2>/dev/null | grep -q 'default.audio.sink'; then
    exit 0
  fi
  kill -0 "$(cat "$dir/pipewire.pid")" 2>/dev/null || break
  sleep 0.05
done
echo "the PipeWire daemon did not start; see $dir/*.log" >&2
"$0" stop "$dir"
exit 1
