#!/usr/bin/env bash
# Runs a test program on a PostgreSQL server of its own when the tests run on
# a server (QV_TEST_SERVER set, scripts/test-server.sh), else as it is. For
# programs that stop a server process or take a network link down: a stopped
# process holds up every session of its server that waits for all of them
# (a database dropped waits until each process has taken note), so on a
# shared server it would slow the other programs of the pass.
#   scripts/own-server.sh PROGRAM [ARGS...]
set -euo pipefail
if [ -z "${QV_TEST_SERVER:-}" ]; then exec "$@"; fi
exec bash "$(dirname "$0")/test-server.sh" "$@"
