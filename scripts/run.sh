#!/usr/bin/env bash
# Installs what is needed, builds the program and the installation tool (not
# the tests), makes the demo installation (once) and starts the program on it.
# The program folder is build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh quorvel-inventory quorvel-admin
demo=build/demo
if [ ! -f "$demo/QVSYSDB.MDB" ]; then
  ./build/bin/quorvel-admin demo "$demo" --scale 2000
  echo "Note the passwords above: they are kept only as hashes."
fi
cp -f build/bin/quorvel-inventory "$demo/"
cp -f reports/templates/* "$demo/" 2>/dev/null || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop: a virtual display with a VNC server on it; headless.sh says how to connect.
  exec bash scripts/headless.sh "$demo/quorvel-inventory"
fi
exec "$demo/quorvel-inventory"
