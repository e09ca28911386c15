#!/usr/bin/env bash
# Installs what is needed, builds and runs every test offscreen: all of them on
# the local files, then those labelled "server" on a throw-away PostgreSQL server.
# Both passes always run; the end says how many programs passed in each, names
# the slowest ten of each, and the exit status is non-zero when either failed.
set -uo pipefail
cd "$(dirname "$0")/.."
# The tests reach only servers they start themselves (scripts/test-server.sh
# clears these too): no PG* variable of the caller's reaches either pass.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^PG' || true)
# What this script runs ends with it, however it ends (run_tied,
# scripts/held-folders.sh): the build, and the passes below. The packages
# are installed first, on this terminal (sudo may ask for a password).
source scripts/held-folders.sh
# First the clusters of server passes that killed runs left (their password
# files, their servers and their folders: scripts/test-clusters.sh), and
# those that passes ended by TERM set aside; never a pass's that still runs.
source scripts/test-clusters.sh
remove_left_clusters
bash scripts/install-deps.sh || exit 1
run_tied bash scripts/build.sh || exit 1
cd build
# The logs' folder, and those that runs killed before their trap left
# (scripts/held-folders.sh); the test programs do the same with their own.
remove_left_folders "$held_folders_base/qv-test"
make_held_folder "$held_folders_base/qv-test"
logs=$held_dir
trap 'remove_held_folder "$logs"' EXIT
# Qt's runtime folder (otherwise /tmp/runtime-USER, left behind) goes with the logs.
export XDG_RUNTIME_DIR="$logs/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Runs one pass, its output shown as it comes and kept in $logs/NAME.log.
# The pass ends with this script, however it ends (run_tied), and holds the
# logs' folder's lock while it runs: no later run removes the folder of a
# pass that still runs.
run_pass() {
  local name=$1 out tee rc
  shift
  exec {out}> >(tee "$logs/$name.log")
  tee=$!
  run_tied "$@" >&"$out" 2>&1
  rc=$?
  exec {out}>&-
  wait "$tee"
  return "$rc"
}

# "N of M programs passed" from ctest's own closing line
# ("100% tests passed, 0 tests failed out of 84"); "did not finish" without one.
passed_of() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$1.log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "did not finish"
    return
  fi
  local failed total
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  echo "$((total - failed)) of $total programs passed"
}

# The ten programs that took longest, from ctest's result lines
# ("  3/84 Test #12: tst_Foo ....   Passed   12.34 sec").
slowest() {
  echo "slowest ten ($1):"
  grep -E 'Test +#[0-9]+: ' "$logs/$1.log" \
    | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec.*/\2 \1/' \
    | grep -E '^[0-9]+\.[0-9]+ ' | sort -rn | head -n 10 \
    | awk '{ printf "  %8.1f s  %s\n", $1, $2 }'
}

jobs=${QV_TEST_JOBS:-$(nproc)}   # programs at once in each pass
# A test program that crashes, runs out of time or is stopped ends at once:
# Qt Test's stack dump (gdb on every one of them) would keep a stopped run's
# programs going for minutes.
export QTEST_DISABLE_STACK_DUMP=1
QT_QPA_PLATFORM=offscreen run_pass files ctest --output-on-failure -j "$jobs"
files_rc=$?
echo "== the same tests on a PostgreSQL server =="
QT_QPA_PLATFORM=offscreen run_pass server bash ../scripts/test-server.sh ctest --output-on-failure -j "$jobs" -L server
server_rc=$?

slowest files
slowest server
files=$(passed_of files)
server=$(passed_of server)
echo "files: $files, server: $server"
# One total in the plain form that test reports read.
count() { grep -oE '^[0-9]+ of [0-9]+' <<<"$1" || echo "0 of 1"; }
read -r fp _ ft <<<"$(count "$files")"
read -r sp _ st <<<"$(count "$server")"
echo "programs: $((fp + sp)) passed, $((ft - fp + st - sp)) failed"
[ "$files_rc" -eq 0 ] && [ "$server_rc" -eq 0 ]
