# The throw-away PostgreSQL clusters of scripts/test-server.sh: held folders
# (scripts/held-folders.sh) named qv-pg.XXXXXX, each with its server's data,
# its sockets, the password file of its loopback listener and, as root, a
# test host of its own. Sourced, after held-folders.sh, by
# scripts/test-server.sh, and by scripts/test.sh, which removes at its start
# the clusters that killed runs left.

# The network namespace of a cluster folder's test host (QV_TEST_SERVER_NETNS).
netns_of() { echo "qv-${1##*.}"; }

# Removes the test host of a cluster folder, if it has one: its link first,
# both ends at once (a namespace that something still holds, a connection
# of a program killed there, keeps its end of the link until it goes),
# then its namespace. Where neither is there, no tool runs.
drop_test_host() {
  local ns="qv-${1##*.}"   # netns_of, without a subshell
  if [ -e "/sys/class/net/${ns}h" ]; then ip link del "${ns}h" >/dev/null 2>&1 || true; fi
  if [ -e "/run/netns/$ns" ]; then ip netns del "$ns" >/dev/null 2>&1 || true; fi
}

# The steps below that run when a script ends use bash alone where they
# can (a test, a read, a signal), and start as few programs as they can: a
# supervisor gives the script seconds (scripts/held-folders.sh), and on a
# busy machine each program started may take a good part of one.

# Removes what reaches a cluster folder's server or gives its password
# away: the password files (initdb's and the loopback's) and the Unix
# sockets with their lock files. The first thing that goes when a run ends,
# before anything that can take long: a run cut short leaves no way into a
# server it may have left running.
drop_cluster_secrets() {
  local f found=()
  for f in "$1/password" "$1/tcp.pgpass" "$1"/.s.PGSQL.*; do
    if [ -e "$f" ]; then found+=("$f"); fi
  done
  if [ "${#found[@]}" -gt 0 ]; then rm -f -- "${found[@]}" 2>/dev/null || true; fi
}

# Sets postmaster to the process of the server of a cluster folder: the
# first line of data/postmaster.pid, taken only when that process works in
# the folder's data folder, as a postmaster does; empty when none does.
postmaster_of() {
  local pid=
  postmaster=
  { read -r pid <"$1/data/postmaster.pid"; } 2>/dev/null || return 0
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ "/proc/$pid/cwd" -ef "$1/data" ]; then postmaster=$pid; fi
  return 0
}

# Stops the server of a cluster folder, if one runs there, and removes its
# test host, if it has one. Its secrets go first. Then every stopped
# process of the server is let go (SIGCONT to the postmaster and to its
# children): a test stops a server process (SIGSTOP) to play a server that
# does not answer, and left stopped it holds the server's stop about five
# seconds (the postmaster waits that long before it kills a child that does
# not end), longer than a supervisor leaves a script that it ends. Then the
# server is told to stop at once, nothing of it kept (SIGQUIT, pg_ctl's
# immediate stop), and this waits until it has ended (its postmaster.pid
# goes as the postmaster ends, once its children have), as long as pg_ctl
# would (60 s).
stop_cluster() {
  local postmaster child children=() until
  drop_cluster_secrets "$1"
  postmaster_of "$1"
  if [ -n "$postmaster" ] && kill -CONT "$postmaster" 2>/dev/null; then
    { read -ra children <"/proc/$postmaster/task/$postmaster/children"; } 2>/dev/null || true
    for child in "${children[@]}"; do
      kill -CONT "$child" 2>/dev/null || true
    done
    if kill -QUIT "$postmaster" 2>/dev/null; then
      until=$((${EPOCHREALTIME/./} + 60000000))
      while [ -e "$1/data/postmaster.pid" ] && [ "/proc/$postmaster/cwd" -ef "$1/data" ] && [ "${EPOCHREALTIME/./}" -lt "$until" ]; do
        nap 0.05
      done
    fi
  fi
  drop_test_host "$1"
}

# Stops and removes the clusters that killed runs left, and removes those
# that runs ended by TERM set aside (remove_left_folders): never one whose
# script or command still runs.
remove_left_clusters() {
  remove_left_folders "$held_folders_base/qv-pg" stop_cluster
}
