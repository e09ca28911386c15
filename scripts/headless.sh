#!/usr/bin/env bash
# Runs a program on a machine without a desktop: on a virtual X display with a
# VNC server on it that only this machine can reach, and says how to see it
# and how to stop it. Usage: scripts/headless.sh PROGRAM [ARGS...]
# VNC_PORT (default 5900, or the next free one) chooses the port.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

# A free display number and a free port.
display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
port=${VNC_PORT:-5900}
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
while port_busy "$port"; do port=$((port + 1)); done

state=$(mktemp -d)
chmod 700 "$state"
pids=()
stop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$state"
}
trap stop EXIT
trap 'exit 130' INT TERM

Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display}" ] || { echo "The virtual display :$display did not start:" >&2; cat "$state/xvfb.log" >&2; exit 1; }

# A random password for this run, kept (obfuscated) in a file only the user can read.
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8)
x11vnc -storepasswd "$password" "$state/passwd" >/dev/null 2>&1
x11vnc -display ":$display" -localhost -rfbport "$port" -rfbauth "$state/passwd" -forever -shared -quiet \
  >"$state/vnc.log" 2>&1 &
pids+=($!)

DISPLAY=":$display" "$@" &
app=$!
pids+=($app)

host=$(hostname)
cat <<EOF

No desktop on this machine: the program runs on the virtual display :$display.
To see it, connect a VNC viewer to localhost:$port with the password $password
  on this machine:     vncviewer localhost:$port
  from another one:    ssh -L $port:localhost:$port $(id -un)@$host   then: vncviewer localhost:$port
The VNC server listens on this machine only (localhost).
To stop: close the program, or press Ctrl+C here (the display and the VNC server stop with it).

EOF
set +e
wait "$app"
rc=$?
exit $rc
