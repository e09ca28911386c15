# Folders of a script's own in /tmp that its exit trap removes, and that a
# later run removes when the script was killed before its trap could run
# (SIGKILL, a time limit). The script's shell holds a lock (flock) on the
# file "lock" in its folder for its life, so a folder whose lock nobody holds
# is one whose script has ended; a folder whose script runs is never touched,
# whatever processes can be seen. Sourced by scripts/test.sh and
# scripts/test-server.sh.

# make_held_folder BASE: makes a new folder BASE.XXXXXX, sets held_dir to it
# and held_lock to the descriptor of its lock, which this shell holds until
# it ends. The programs the script starts must not keep the lock after the
# script has gone: start them with {held_lock}>&-.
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
