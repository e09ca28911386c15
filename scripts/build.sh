#!/usr/bin/env bash
# Configures and builds into build/: everything (tests included), or only the
# targets named on the command line.
#   scripts/build.sh                                    all targets
#   scripts/build.sh quorvel-inventory quorvel-admin    those two and what they need
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$(nproc)" --target "$@"
else
  cmake --build build -j "$(nproc)"
fi
