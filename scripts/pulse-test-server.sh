#!/bin/bash
# A private PulseAudio server for the Linux tests and benchmarks, with a virtual microphone:
#   FEED  a null sink that tests play recordings into (norewinds=1: without it an idle null sink
#         renders 2-second blocks, and capture starts late and loses speech when playback starts)
#   VMIC  a capture source remapped from FEED's monitor, which the server takes as its default
#
#   pulse-test-server.sh start    start it (or check the running one) and print the line
#                                 `export PULSE_SERVER=unix:...` for the shell, so use it as
#                                 eval "$(scripts/pulse-test-server.sh start)"
#   pulse-test-server.sh status   exit 0 and print that line when it answers
#   pulse-test-server.sh stop     stop the daemon that start started, and only that one
#
# Everything lives in its own runtime directory (NELO_PULSE_DIR, default /tmp/nelo-pulse), so a
# user's desktop server is never touched. The daemon runs as root, without its default script
# (-n: no hardware is probed), and lets in any local client (anonymous auth on the unix socket).
set -euo pipefail

dir=${NELO_PULSE_DIR:-/tmp/nelo-pulse}
socket=$dir/native
pidfile=$dir/pid  # written by the daemon itself, as PULSE_RUNTIME_PATH/pid
log=$dir/log
server=unix:$socket

say() { echo "pulse-test-server: $*" >&2; }

# The daemon's pid when the pid file names a live pulseaudio process.
daemon_pid() {
  [[ -r $pidfile ]] || return 1
  local pid state
  pid=$(tr -dc 0-9 <"$pidfile")
  [[ -n $pid && -r /proc/$pid/stat ]] || return 1
  [[ $(cat "/proc/$pid/comm" 2>/dev/null) == pulseaudio ]] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" | cut -d' ' -f1)
  [[ $state != Z ]] || return 1
  echo "$pid"
}

ctl() { PULSE_SERVER=$server timeout 10 pactl "$@"; }

answers() { ctl info >/dev/null 2>&1; }

has_module() { ctl list short "$1" 2>/dev/null | cut -f2 | grep -qx "$2"; }

load_devices() {
  if ! has_module sinks FEED; then
    ctl load-module module-null-sink sink_name=FEED format=s16le rate=48000 channels=2 \
      norewinds=1 sink_properties=device.description=Feed >/dev/null
  fi
  if ! has_module sources VMIC; then
    # The inner single quotes keep the property list one argument for the module.
    ctl load-module module-remap-source source_name=VMIC master=FEED.monitor format=s16le \
      rate=48000 channels=2 \
      "source_properties='device.description=Virtual_mic device.class=sound device.form_factor=microphone'" \
      >/dev/null
  fi
}

check_devices() {
  has_module sinks FEED || { say "sink FEED missing"; return 1; }
  has_module sources VMIC || { say "source VMIC missing"; return 1; }
  has_module sources FEED.monitor || { say "source FEED.monitor missing"; return 1; }
  local default
  default=$(ctl get-default-source)
  [[ $default == VMIC ]] || { say "default source is '$default', not VMIC"; return 1; }
}

start() {
  if daemon_pid >/dev/null && answers; then
    load_devices
    check_devices
    echo "export PULSE_SERVER=$server"
    return 0
  fi
  if pid=$(daemon_pid); then
    say "daemon $pid does not answer; stop it first"
    return 1
  fi
  mkdir -p "$dir"
  rm -f "$socket" "$pidfile"
  # HOME and the state path point into our directory, so the daemon's cookie and state stay out
  # of root's home.
  env -u PULSE_SERVER PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir/state" HOME="$dir" \
    XDG_CONFIG_HOME="$dir/config" \
    pulseaudio --daemonize=yes --system=false -n --use-pid-file=yes --exit-idle-time=-1 \
    --disallow-exit=yes --realtime=no --high-priority=no --log-target="file:$log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" 2>>"$log"
  for _ in $(seq 100); do
    answers && break
    sleep 0.1
  done
  answers || { say "daemon does not answer on $socket (see $log)"; return 1; }
  load_devices
  check_devices
  echo "export PULSE_SERVER=$server"
}

stop() {
  local pid
  if ! pid=$(daemon_pid); then
    say "not running"
    rm -f "$pidfile" "$socket"
    return 0
  fi
  kill -TERM "$pid"
  for _ in $(seq 50); do
    daemon_pid >/dev/null || break
    sleep 0.1
  done
  if daemon_pid >/dev/null; then
    kill -KILL "$pid"
  fi
  rm -f "$pidfile" "$socket"
}

status() {
  if daemon_pid >/dev/null && answers; then
    echo "export PULSE_SERVER=$server"
    return 0
  fi
  say "not running"
  return 1
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
