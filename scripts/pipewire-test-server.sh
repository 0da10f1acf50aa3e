#!/bin/bash
# A private PipeWire server with its PulseAudio service, for running the Linux tests and
# benchmarks against PipeWire as most desktops do, with the same virtual microphone as
# scripts/pulse-test-server.sh makes: the null sink FEED and VMIC, remapped from its monitor and
# the default source.
#
#   pipewire-test-server.sh start    start it (or check the running one) and print the line
#                                    `export PULSE_SERVER=unix:...`, so use it as
#                                    eval "$(scripts/pipewire-test-server.sh start)"
#   pipewire-test-server.sh status   exit 0 and print that line when it answers
#   pipewire-test-server.sh stop     stop the processes that start started, and only those
#   pipewire-test-server.sh pids     the pids of pipewire, wireplumber and pipewire-pulse
#   pipewire-test-server.sh available  exit 0 when the packages are installed
#
# Three processes: the core (pipewire), its session manager (wireplumber: without it there is no
# default source) and the PulseAudio service (pipewire-pulse), which the engine talks to. All
# live in their own folder (NELO_PIPEWIRE_DIR, default /tmp/nelo-pipewire), with runtime, home,
# configuration and state of their own, and without D-Bus: a desktop session's server is never
# touched. The configurations are the stock ones without the realtime module (as root it would
# give the audio threads SCHED_FIFO), the portal, the X11 bell and Bluetooth; WirePlumber looks
# for no ALSA, V4L2 or camera devices.
set -euo pipefail

dir=${NELO_PIPEWIRE_DIR:-/tmp/nelo-pipewire}
runtime=$dir/runtime
config=$dir/config
state=$dir/state
socket=$dir/native
server=unix:$socket
programs=(pipewire wireplumber pipewire-pulse)

say() { echo "pipewire-test-server: $*" >&2; }

available() {
  local program
  for program in "${programs[@]}" pactl; do command -v "$program" >/dev/null || return 1; done
}

# The pid recorded for `program` when it names that live process.
pid_of() {
  local pid
  [[ -r $dir/$1.pid ]] || return 1
  pid=$(tr -dc 0-9 <"$dir/$1.pid")
  [[ -n $pid && $(cat "/proc/$pid/comm" 2>/dev/null) == "$1" ]] || return 1
  [[ $(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) != Z ]] || return 1
  echo "$pid"
}

ctl() { PULSE_SERVER=$server timeout 10 pactl "$@"; }

answers() { ctl info >/dev/null 2>&1; }

has_object() { ctl list short "$1" 2>/dev/null | cut -f2 | grep -qx "$2"; }

write_configs() {
  mkdir -p "$config/pipewire" "$config/wireplumber/main.lua.d"
  cat >"$config/pipewire/pipewire.conf" <<'EOF'
context.properties = {
    link.max-buffers = 16
    core.daemon = true
    core.name = pipewire-0
    default.clock.min-quantum = 16
    vm.overrides = { default.clock.min-quantum = 1024 }
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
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
        args = { factory.name = support.node.driver node.name = Dummy-Driver
                 node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Freewheel-Driver
                 priority.driver = 19000 node.group = pipewire.freewheel node.freewheel = true } }
]
EOF
  cat >"$config/pipewire/pipewire-pulse.conf" <<EOF
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { } }
]
pulse.properties = {
    server.address = [ "$server" ]
    vm.overrides = { pulse.min.quantum = 1024/48000 }
}
EOF
  cat >"$config/wireplumber/wireplumber.conf" <<'EOF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
EOF
  # Sorts after the stock 50-* settings and before 90-enable-all, which acts on them. Both users
  # of D-Bus must go: with either left, WirePlumber exits (status 70).
  cat >"$config/wireplumber/main.lua.d/60-nelo-headless.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
EOF
}

# Starts one program in the background with the folder's environment and records its pid.
launch() {
  local program=$1
  env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" HOME="$dir/home" \
    XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$state" PIPEWIRE_RUNTIME_DIR="$runtime" \
    DISABLE_RTKIT=1 setsid "$program" </dev/null >"$dir/$program.log" 2>&1 &
  echo $! >"$dir/$program.pid"
}

wait_for() {
  local _
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

load_devices() {
  if ! has_object sinks FEED; then
    ctl load-module module-null-sink sink_name=FEED format=s16le rate=48000 channels=2 \
      sink_properties=device.description=Feed >/dev/null
  fi
  if ! has_object sources VMIC; then
    ctl load-module module-remap-source source_name=VMIC master=FEED.monitor format=s16le \
      rate=48000 channels=2 \
      "source_properties='device.description=Virtual_mic device.class=sound device.form_factor=microphone'" \
      >/dev/null
  fi
  # The session manager makes the choice its own a moment later.
  ctl set-default-source VMIC
  wait_for is_default || { say "default source is '$(ctl get-default-source)', not VMIC"; return 1; }
}

is_default() { [[ $(ctl get-default-source 2>/dev/null) == VMIC ]]; }

running() {
  local program
  for program in "${programs[@]}"; do pid_of "$program" >/dev/null || return 1; done
  answers
}

start() {
  available || { say "pipewire, wireplumber or pipewire-pulse is not installed"; return 1; }
  if running; then
    load_devices
    echo "export PULSE_SERVER=$server"
    return 0
  fi
  local program
  for program in "${programs[@]}"; do
    if pid=$(pid_of "$program"); then
      say "$program $pid runs but the server does not answer; stop it first"
      return 1
    fi
  done
  # A fresh state each time: WirePlumber would otherwise remember every sink a test ever made.
  rm -rf "$runtime" "$state" "$config" "$socket"
  mkdir -p "$runtime" "$state" "$dir/home"
  chmod 700 "$runtime"
  write_configs
  launch pipewire
  wait_for test -S "$runtime/pipewire-0" || { say "pipewire did not start (see $dir/pipewire.log)"; return 1; }
  launch wireplumber
  launch pipewire-pulse
  wait_for answers || { say "no answer on $socket (see $dir/pipewire-pulse.log)"; return 1; }
  load_devices
  echo "export PULSE_SERVER=$server"
}

stop() {
  local program pid pids=()
  # The service first, the core last, as a desktop session ends them.
  for program in pipewire-pulse wireplumber pipewire; do
    if pid=$(pid_of "$program"); then
      # It may end on its own meanwhile: the others follow a core that died.
      kill -TERM "$pid" 2>/dev/null || true
      pids+=("$program:$pid")
    fi
  done
  for entry in "${pids[@]}"; do
    program=${entry%%:*}
    wait_for eval '! pid_of '"$program"' >/dev/null' || kill -KILL "${entry#*:}" 2>/dev/null || true
  done
  rm -f "$dir"/*.pid "$socket"
}

status() {
  if running; then
    echo "export PULSE_SERVER=$server"
    return 0
  fi
  say "not running"
  return 1
}

pids() {
  local program
  for program in "${programs[@]}"; do echo "$program $(pid_of "$program" || echo -)"; done
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  status) status ;;
  pids) pids ;;
  available) available ;;
  *)
    echo "usage: $0 start|stop|status|pids|available" >&2
    exit 2
    ;;
esac
