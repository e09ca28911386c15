# The throw-away PostgreSQL clusters of scripts/test-server.sh: held folders
# (scripts/held-folders.sh) named qv-pg.XXXXXX, each with its server's data,
# its sockets, the password file of its loopback listener and, as root, a
# test host of its own. Sourced, after held-folders.sh, by
# scripts/test-server.sh, and by scripts/test.sh, which removes at its start
# the clusters that killed runs left.

# The newest server installed; none before the packages are.
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)

# The server refuses to run as root: as root, run it as the postgres user.
as=()
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); fi

# The network namespace of a cluster folder's test host (QV_TEST_SERVER_NETNS).
netns_of() { echo "qv-${1##*.}"; }

# Removes the test host of a cluster folder, if it has one: its link first,
# both ends at once (a namespace that something still holds, a connection
# of a program killed there, keeps its end of the link until it goes),
# then its namespace. Where neither is there, no tool runs.
drop_test_host() {
  local ns
  ns=$(netns_of "$1")
  if [ -e "/sys/class/net/${ns}h" ]; then ip link del "${ns}h" >/dev/null 2>&1 || true; fi
  if [ -e "/run/netns/$ns" ]; then ip netns del "$ns" >/dev/null 2>&1 || true; fi
}

# Removes what reaches a cluster folder's server or gives its password
# away: the password files (initdb's and the loopback's) and the Unix
# sockets with their lock files. The first thing that goes when a run ends,
# before anything that can take long: a run cut short leaves no way into a
# server it may have left running.
drop_cluster_secrets() {
  rm -f -- "$1/password" "$1/tcp.pgpass" "$1"/.s.PGSQL.* 2>/dev/null || true
}

# Lets every stopped process of a cluster folder's server go on (SIGCONT):
# its postmaster (the first line of data/postmaster.pid, taken only when
# that process works in the folder's data folder, as a postmaster does)
# and that process's children. A test stops a server process (SIGSTOP) to
# play a server that does not answer; left stopped, it holds the server's
# stop about five seconds (the postmaster waits that long before it kills a
# child that does not end), longer than a supervisor leaves a script that
# it ends (scripts/held-folders.sh), and the folder would stay behind.
resume_cluster() {
  local data pid child
  data=$(realpath -e "$1/data" 2>/dev/null) || return 0
  { read -r pid <"$data/postmaster.pid"; } 2>/dev/null || return 0
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$data" ] || return 0
  kill -CONT "$pid" 2>/dev/null || return 0
  for child in $(pgrep -P "$pid"); do
    kill -CONT "$child" 2>/dev/null || true
  done
}

# Stops the server of a cluster folder, if one runs there: its secrets go
# first, then its stopped processes are let go and it is stopped at once
# (nothing of it is kept); then its test host goes, if it has one.
stop_cluster() {
  drop_cluster_secrets "$1"
  resume_cluster "$1"
  if [ -x "$bindir/pg_ctl" ] && [ -f "$1/data/postmaster.pid" ]; then
    "${as[@]}" "$bindir/pg_ctl" -D "$1/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  drop_test_host "$1"
}

# Stops and removes the clusters that killed runs left, and removes those
# that runs ended by TERM set aside (remove_left_folders): never one whose
# script or command still runs.
remove_left_clusters() {
  remove_left_folders "$held_folders_base/qv-pg" stop_cluster
}
