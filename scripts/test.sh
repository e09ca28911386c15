#!/usr/bin/env bash
# Installs what is needed, builds and runs every test offscreen: all of them on
# the local files, then those labelled "server" on a throw-away PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 900
echo "== the same tests on a PostgreSQL server =="
QT_QPA_PLATFORM=offscreen bash ../scripts/test-server.sh ctest --output-on-failure -j "$(nproc)" --timeout 900 -L server
