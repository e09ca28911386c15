# Folders of a script's own in /tmp that its exit trap removes, and that a
# later run removes when the script was killed before its trap could run
# (SIGKILL, a time limit). The script's shell holds a lock (flock) on the
# file "lock" in its folder for its life, and so do the commands it runs
# with run_tied while they run, so a folder whose lock nobody holds is one
# whose script and commands have all ended; a folder whose script or
# command runs is never touched, whatever processes can be seen. Sourced by
# scripts/test.sh and scripts/test-server.sh.

# make_held_folder BASE: makes a new folder BASE.XXXXXX, sets held_dir to it
# and held_lock to the descriptor of its lock, which this shell holds until
# it ends. A program the script leaves running after it has gone (a server)
# must not keep the lock: start it with run_without_locks.
make_held_folder() {
  held_dir=$(mktemp -d "$1.XXXXXX")
  exec {held_lock}>"$held_dir/lock"
  flock "$held_lock"
  # Written once held: an empty lock file is one being made, never a leftover.
  echo "$$" >&"$held_lock"
}

# remove_left_folders BASE [STOP]: removes every BASE.* folder that a killed
# script left: a folder (not a link) whose lock file is an ordinary file of
# this user's, written, and held by nobody. STOP, when given, is called with
# the folder first (to stop what still runs from it). The lock is held while
# the folder goes, so two runs never remove the same folder at once.
remove_left_folders() {
  local base=$1 stop=${2:-} dir probe
  for dir in "$base".*; do
    [ -d "$dir" ] && [ ! -L "$dir" ] || continue
    [ -f "$dir/lock" ] && [ ! -L "$dir/lock" ] && [ -O "$dir/lock" ] && [ -s "$dir/lock" ] || continue
    { exec {probe}<"$dir/lock"; } 2>/dev/null || continue
    if flock -n "$probe"; then
      if [ -n "$stop" ]; then "$stop" "$dir" {probe}<&-; fi
      rm -rf "$dir"
    fi
    exec {probe}<&-
  done
}

# run_without_locks CMD...: runs CMD with no descriptor of this shell's but
# its standard input, output and error, so that what it leaves running (a
# server) holds no lock of a held folder, this script's or its callers'.
run_without_locks() {
  (
    close_descriptors
    "$@"
  )
}

# close_descriptors: closes every descriptor of this shell but its standard
# input, output and error (the locks of held folders among them).
close_descriptors() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
}

# This file, for run_tied's supervisor (sourced again there).
held_folders_script=$(realpath "${BASH_SOURCE[0]}")

# group_runs: whether a process of this shell's process group runs besides
# this shell and its children (the command has ended: a child now is only
# the subshell that runs pgrep).
group_runs() {
  local me=$BASHPID pid stat fields
  for pid in $(pgrep -g "$me"); do
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    read -ra fields <<<"${stat##*) }"
    [ "$pid" != "$me" ] && [ "${fields[1]}" != "$me" ] && [ "${fields[0]}" != Z ] && return 0
  done
  return 1
}

# tied_supervise PARENT CMD...: run_tied's supervisor, started in a session
# of its own with the kernel's SIGTERM due when PARENT ends. It runs CMD in
# its group and waits for it; on TERM, INT or HUP it sends SIGTERM to the
# whole group and waits up to 60 s for CMD, then up to 3 s for whatever
# else of the group still runs (a program whose parent ended first); what
# still runs then gets SIGKILL. Once CMD has ended the supervisor lets its
# descriptors go: a held folder's lock stays held only by what still runs.
tied_supervise() {
  local parent=$1 cmd=
  shift
  trap "end_group; exit 143" TERM INT HUP
  end_group() {
    trap "" TERM INT HUP
    kill -TERM 0 2>/dev/null
    local i
    for ((i = 0; i < 600; i++)); do
      [ -n "$cmd" ] && kill -0 "$cmd" 2>/dev/null || break
      sleep 0.1
    done
    close_descriptors
    local until=$((${EPOCHREALTIME/./} + 3000000))
    while group_runs; do
      [ "${EPOCHREALTIME/./}" -lt "$until" ] || kill -KILL 0
      sleep 0.1
    done
  }
  # The shell that started it had gone before its end could signal this one.
  [ "$PPID" = "$parent" ] || exit 143
  (exec "$@") &
  cmd=$!
  wait "$cmd"
}

# run_tied CMD...: runs CMD, waits for it and returns its exit status; CMD
# and every program it starts end with this shell. They run in a session
# and process group of their own, led by a supervisor (tied_supervise)
# that sends the group SIGTERM when this shell is signalled (TERM, INT or
# HUP) or ends, however it ends: the kernel signals the supervisor as its
# parent goes (setpriv --pdeathsig), SIGKILL and a killed process group
# included. On a signal this shell exits (143, 130, 129) once the
# supervisor has ended, so its exit trap runs after CMD. CMD keeps this
# shell's descriptors: a held folder's lock stays held while CMD runs.
run_tied() {
  local me=$BASHPID saved tied rc
  saved=$(trap -p TERM INT HUP)
  (exec setpriv --pdeathsig TERM -- setsid bash -c 'source "$0"; tied_supervise "$@"' "$held_folders_script" "$me" "$@") &
  tied=$!
  trap "end_tied $tied 143" TERM
  trap "end_tied $tied 130" INT
  trap "end_tied $tied 129" HUP
  rc=0
  wait "$tied" || rc=$?
  trap - TERM INT HUP
  eval "$saved"
  return "$rc"
}

# end_tied PID STATUS: ends run_tied's supervisor PID with its group, then
# this shell with STATUS.
end_tied() {
  kill -TERM "$1" 2>/dev/null
  wait "$1"
  exit "$2"
}
