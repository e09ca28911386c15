# Folders of a script's own in /tmp that its exit trap removes (or sets
# aside, when it has no time to), and that a later run removes when the
# script was killed before its trap could (SIGKILL, a time limit). The
# script's shell holds a lock (flock) on the file "lock" in its folder for
# its life, and so do the commands it runs with run_tied while they run, so
# a folder whose lock nobody holds is one whose script and commands have
# all ended; a folder whose script or command runs is never touched,
# whatever processes can be seen. Sourced by scripts/test.sh and
# scripts/test-server.sh.

# Where the scripts make their folders: /tmp, or QV_SCRIPT_FOLDERS (the tests
# of the scripts, whose runs then meet no other run's folders).
held_folders_base=${QV_SCRIPT_FOLDERS:-/tmp}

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

# remove_left_folders BASE [STOP]: removes every folder that a script left,
# killed before it could remove it (BASE.*) or with no time to (BASE-gone.*,
# set_aside_held_folder): a folder (not a link) whose lock file is an
# ordinary file of this user's, written, and held by nobody. STOP, when
# given, is called first with a BASE.* folder (to stop what still runs from
# it); a folder set aside had nothing running from it. The lock is held
# while the folder goes, so two runs never remove the same folder at once.
# Runs started side by side meet here: a lock opened here may be one that
# another run has since freed by removing its folder, or by setting it
# aside (the lock moves with it), so the lock taken must still be the lock
# file of DIR. Nothing here fails the calling script (set -e): a folder
# that went meanwhile is another run's.
remove_left_folders() {
  local base=$1 stop=${2:-} dir probe
  for dir in "$base".* "$base"-gone.*; do
    [ -d "$dir" ] && [ ! -L "$dir" ] || continue
    [ -f "$dir/lock" ] && [ ! -L "$dir/lock" ] && [ -O "$dir/lock" ] && [ -s "$dir/lock" ] || continue
    { exec {probe}<"$dir/lock"; } 2>/dev/null || continue
    if flock -n "$probe" 2>/dev/null && [ "$dir/lock" -ef "/proc/$BASHPID/fd/$probe" ]; then
      if [ -n "$stop" ] && [[ "$dir" == "$base".* ]]; then "$stop" "$dir" {probe}<&- || true; fi
      remove_held_folder "$dir"
    fi
    exec {probe}<&-
  done
}

# remove_held_folder DIR: removes a held folder with its lock file last, so
# that a removal cut short (its script killed) leaves a folder that the next
# run still knows for one left behind. Never fails: what could not be
# removed stays for a later run.
remove_held_folder() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name lock -exec rm -rf {} + 2>/dev/null || true
  rm -rf "$1" 2>/dev/null || true
}

# set_aside_held_folder DIR: moves the held folder DIR (BASE.XXXXXX) aside
# to BASE-gone.XXXXXX, one rename however much it holds, for a script that
# has no time to remove it (a supervisor's SIGKILL is due a few seconds
# after its SIGTERM, and removing hundreds of megabytes on a busy machine
# takes longer): the next run removes it once its lock, which moves with
# it, is free. Only for a folder from which nothing runs any more. Sets
# held_dir to where the folder is now: DIR still when the other name is
# taken (a folder set aside by an earlier run of the same name), and the
# next run removes it as one left behind.
set_aside_held_folder() {
  local aside="${1%.*}-gone.${1##*.}"
  held_dir=$1
  # -n: the kernel's rename without replacing (RENAME_NOREPLACE).
  mv -nT -- "$1" "$aside" 2>/dev/null || true
  if [ ! -e "$1" ] && [ -d "$aside" ]; then held_dir=$aside; fi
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
# input, output and error (the locks of held folders among them, and nap's
# pipe, which nap makes again when next called).
close_descriptors() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
  nap_fd=
}

# nap SECONDS: waits that long without starting a program (sleep): a read
# with a time limit from a pipe that this shell holds both ends of, so no
# data ever comes. For the polls of a script's end, when on a busy machine
# each program started takes a good part of a second. The pipe is made at
# the first nap (a subshell that ends at once; nothing waits for it).
nap() {
  if [ -z "${nap_fd:-}" ]; then exec {nap_fd}<> <(:); fi
  read -r -t "$1" -u "$nap_fd" _ || true
}

# stretch_us US: sets stretched_us to US microseconds, a time given on a
# quiet machine, as a busy machine stretches it: times the load per
# processor online where that is above one (the last minute's load
# average, or the processes ready to run now where they are more). On a
# busy machine every process waits its turn for a processor, a script's
# end as much as any: a time that it is given must grow with the load, or
# the load alone would cut the end short. Bash alone (no program started).
stretch_us() {
  local load running cores=0 online=
  stretched_us=$1
  { read -r load _ _ running _ </proc/loadavg; } 2>/dev/null || return 0
  { read -r online </sys/devices/system/cpu/online; } 2>/dev/null || true
  # "0-7" or "0-3,6,8-11".
  while [[ "$online" =~ ^([0-9]+)(-([0-9]+))?,?(.*)$ ]]; do
    cores=$((cores + ${BASH_REMATCH[3]:-${BASH_REMATCH[1]}} - BASH_REMATCH[1] + 1))
    online=${BASH_REMATCH[4]}
  done
  [ "$cores" -gt 0 ] || cores=1
  # Hundredths: the load average has two decimals ("76.07").
  load=$((10#${load/./}))
  running=$((${running%%/*} * 100))
  [ "$running" -le "$load" ] || load=$running
  if [ "$load" -gt $((cores * 100)) ]; then stretched_us=$(($1 * load / (cores * 100))); fi
}

# This file, for run_tied's supervisor (sourced again there).
held_folders_script=$(realpath "${BASH_SOURCE[0]}")

# group_runs: whether a process of this shell's process group runs besides
# this shell and its children (the command has ended: a child now is only
# nap's subshell). Read from /proc by bash alone, as a script ends.
group_runs() {
  local me=$BASHPID file stat pid rest state ppid
  for file in /proc/[0-9]*/stat; do
    { read -r stat <"$file"; } 2>/dev/null || continue
    # "PID (NAME) STATE PPID PGRP ...": the name may hold blanks and brackets.
    pid=${stat%% *}
    rest=${stat##*) }
    state=${rest%% *}
    rest=${rest#* }
    ppid=${rest%% *}
    rest=${rest#* }
    [ "${rest%% *}" = "$me" ] && [ "$pid" != "$me" ] && [ "$ppid" != "$me" ] && [ "$state" != Z ] && return 0
  done
  return 1
}

# parent_gone PARENT: whether this shell's parent is no longer PARENT (it
# has ended, and this shell was handed to another).
parent_gone() {
  local stat fields
  { read -r stat <"/proc/$BASHPID/stat"; } 2>/dev/null || return 0
  read -ra fields <<<"${stat##*) }"
  [ "${fields[1]}" != "$1" ]
}

# How long run_tied's supervisor waits once it has sent its group SIGTERM
# (microseconds): for the command while the shell that started it waits for
# it (terminated, it ends its command before its own exit trap), then for
# the rest of the group; and for all of them once that shell has gone
# (killed outright: nobody waits, and nothing of it may run on for long).
# A quiet machine's times: a busy machine stretches them (stretch_us, as
# the SIGTERM comes).
tied_command_us=60000000
tied_rest_us=3000000
tied_orphaned_us=4000000

# tied_supervise PARENT CMD...: run_tied's supervisor, started in a session
# of its own with the kernel's SIGTERM due when PARENT ends. It runs CMD in
# its group and waits for it; on TERM, INT or HUP it sends SIGTERM to the
# whole group and waits for CMD, then for whatever else of the group still
# runs (a program whose parent ended first), as long as tied_*_us say
# (stretched by the machine's load as the SIGTERM comes); what still runs
# then gets SIGKILL. Once CMD has ended the supervisor lets its descriptors
# go: a held folder's lock stays held only by what still runs. Its end
# starts no program while all goes well: a busy machine would make each
# one take a good part of the time it gives.
tied_supervise() {
  local parent=$1 cmd=
  shift
  trap "end_group; exit 143" TERM INT HUP
  end_group() {
    trap "" TERM INT HUP
    kill -TERM 0 2>/dev/null
    local from=${EPOCHREALTIME/./} until command rest orphaned
    stretch_us "$tied_command_us"
    command=$stretched_us
    stretch_us "$tied_rest_us"
    rest=$stretched_us
    stretch_us "$tied_orphaned_us"
    orphaned=$stretched_us
    due() {
      if [ "$until" -gt $((from + orphaned)) ] && parent_gone "$parent"; then until=$((from + orphaned)); fi
      [ "${EPOCHREALTIME/./}" -ge "$until" ]
    }
    until=$((from + command))
    while [ -n "$cmd" ] && kill -0 "$cmd" 2>/dev/null && ! due; do
      nap 0.02
    done
    # Its time is up and CMD still runs: the group goes at once, CMD with it
    # (group_runs below counts only what is not this shell's child).
    if [ -n "$cmd" ] && kill -0 "$cmd" 2>/dev/null; then kill -KILL 0; fi
    close_descriptors
    until=$((${EPOCHREALTIME/./} + rest))
    while group_runs; do
      due && kill -KILL 0
      nap 0.1
    done
  }
  # The shell that started it had gone before its end could signal this one.
  [ "$PPID" = "$parent" ] || exit 143
  (exec "$@") &
  cmd=$!
  wait "$cmd"
}

# at_end TEXT: runs the shell command TEXT once this shell has ended,
# however it ends (its exit trap does not run when it is killed outright):
# in a process of its own session, which the kernel signals as this shell
# ends (setpriv --pdeathsig), holding none of this shell's descriptors (no
# held folder's lock) and writing nowhere. Returns once that process is
# ready, so that what this shell makes after it is undone.
at_end() {
  local me=$BASHPID ready
  exec {ready}< <(exec setpriv --pdeathsig TERM -- setsid bash -c 'source "$0"; at_end_wait "$@"' \
    "$held_folders_script" "$me" "$1" 2>/dev/null)
  read -r -u "$ready" _ || true
  exec {ready}<&-
}

# at_end_wait PARENT TEXT: at_end's process. Its SIGTERM comes when PARENT
# ends; whether PARENT has ended is read from this process's own parent,
# before and after the wait, so a signal that came early is not missed.
at_end_wait() {
  local parent=$1 text=$2 sleeper=
  close_descriptors
  trap 'kill "$sleeper" 2>/dev/null' TERM
  echo ready
  exec </dev/null >/dev/null 2>&1
  while ! parent_gone "$parent"; do
    sleep infinity &
    sleeper=$!
    parent_gone "$parent" || wait "$sleeper"
    kill "$sleeper" 2>/dev/null
  done
  bash -c "$text"
}

# run_tied CMD...: runs CMD, waits for it and returns its exit status; CMD
# and every program it starts end with this shell. They run in a session
# and process group of their own, led by a supervisor (tied_supervise)
# that sends the group SIGTERM when this shell is signalled (TERM, INT or
# HUP) or ends, however it ends: the kernel signals the supervisor as its
# parent goes (setpriv --pdeathsig), SIGKILL and a killed process group
# included. On a signal this shell signals the supervisor and, while CMD
# ends, calls the function named in tied_on_signal, when set, with the
# signal's name (what must go at once, before CMD has ended); it exits
# (143, 130, 129) once the supervisor has ended, so its exit trap runs
# after CMD. CMD keeps this shell's descriptors: a held folder's lock stays
# held while CMD runs.
run_tied() {
  local me=$BASHPID saved tied rc
  saved=$(trap -p TERM INT HUP)
  (exec setpriv --pdeathsig TERM -- setsid bash -c 'source "$0"; tied_supervise "$@"' "$held_folders_script" "$me" "$@") &
  tied=$!
  trap "end_tied $tied 143 TERM" TERM
  trap "end_tied $tied 130 INT" INT
  trap "end_tied $tied 129 HUP" HUP
  rc=0
  wait "$tied" || rc=$?
  trap - TERM INT HUP
  eval "$saved"
  return "$rc"
}

# end_tied PID STATUS SIGNAL: ends run_tied's supervisor PID with its
# group, calling tied_on_signal meanwhile, then this shell with STATUS. A
# signal that follows is ignored (the kernel sends the parent-death signal
# once for each thread of a dying parent): another end begun within this
# one would exit the shell in the middle of its exit trap. What this shell
# starts from now on ignores them too; a supervisor's SIGKILL still ends it.
end_tied() {
  trap "" TERM INT HUP
  kill -TERM "$1" 2>/dev/null
  if [ -n "${tied_on_signal:-}" ]; then "$tied_on_signal" "$3"; fi
  wait "$1"
  exit "$2"
}
