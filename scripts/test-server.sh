#!/usr/bin/env bash
# Runs a command against a throw-away PostgreSQL server: a new cluster in a
# temporary folder (/tmp/qv-pg.XXXXXX, scripts/held-folders.sh and
# scripts/test-clusters.sh), reachable on a Unix socket in that folder
# (trusted) and on a free port of the loopback (a password of its own, in a
# password file there: the tests of a server reached over TCP). The command
# finds the server in QV_TEST_SERVER (the socket) and QV_TEST_SERVER_TCP (the
# loopback, with QV_TEST_SERVER_PASSFILE: the password file that a test
# hands libpq as PGPASSFILE); the server's log is server.log in that folder
# (a test may count what the server refused); the tests keep the demo
# installations they copy in the folder qv-templates beside its socket (gone
# with the server). The server keeps nothing safe across a crash: it is
# tuned for speed. The command ends with the script (scripts/held-folders.sh,
# run_tied): TERM, INT or HUP to the script drops the password file and the
# sockets at once, ends the command and everything it started, then stops
# the server; the folder is then removed, or, when TERM ended the script (a
# supervisor, a time limit: little time is left), moved aside to
# qv-pg-gone.XXXXXX for the next run to remove. A script killed outright
# takes its command with it and leaves its server to the next run, which
# stops it and removes its folder once the command has ended (the command
# holds the folder's lock while it runs); so does scripts/test.sh as it
# starts.
# QV_TEST_SERVER_SETTINGS adds settings of the server's own (-c name=value
# ...), as a benchmark that reads the server's statistics needs.
#   scripts/test-server.sh ctest -L server
set -euo pipefail
source "$(dirname "$0")/held-folders.sh"
source "$(dirname "$0")/test-clusters.sh"
# Nothing of a server the caller may have set up reaches the cluster's tools,
# the command or its programs: libpq and the server tools read PG* variables
# (PGHOSTADDR alone would send every connection to another server).
while read -r name; do unset "$name"; done < <(compgen -e | grep '^PG' || true)
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[ -x "$bindir/initdb" ] || { echo "no PostgreSQL server found (install the postgresql package)" >&2; exit 1; }

# The server refuses to run as root: as root, run it as the postgres user.
as=()
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); fi

remove_left_clusters
make_held_folder "$held_folders_base/qv-pg"
tmp=$held_dir
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$tmp"; fi
# A signal drops the cluster's secrets at once, before the command has
# ended. The end stops the server and moves the folder aside (one rename);
# then it removes the folder, unless TERM ended the script: TERM is how a
# supervisor or a time limit ends it, with SIGKILL due a few seconds later,
# too soon to remove a cluster of hundreds of megabytes on a busy machine,
# and the next run removes what was set aside. Once the end has begun,
# further signals are ignored (end_tied, scripts/held-folders.sh): one
# taken for a new end would exit in the middle of the exit trap and leave
# the server running.
ending=
end_now() {
  trap "" TERM INT HUP
  ending=$1
  drop_cluster_secrets "$tmp"
}
stop() {
  trap "" TERM INT HUP
  stop_cluster "$tmp"
  set_aside_held_folder "$tmp"
  if [ "$ending" != TERM ]; then remove_held_folder "$held_dir"; fi
}
trap stop EXIT
trap "end_now TERM; exit 1" TERM
trap "end_now INT; exit 1" INT
trap "end_now HUP; exit 1" HUP
tied_on_signal=end_now

# The server keeps no lock, neither this folder's nor a caller's: once this
# script and its command have gone, the next run stops the server they left.
# The loopback asks for a password: other users of the machine reach the
# port too.
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$password" >"$tmp/password"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$tmp/password"; fi
run_without_locks "${as[@]}" "$bindir/initdb" -D "$tmp/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$tmp/password" --encoding=UTF8 --locale=C.UTF-8 \
  --no-sync >"$tmp/initdb.log" 2>&1 || { cat "$tmp/initdb.log" >&2; exit 1; }
rm -f "$tmp/password"
# QV_TEST_SERVER_NETNS: a host of the tests' own in a network namespace,
# joined to this machine by a link of its own (veth), from which the server
# is reached over TCP with the password: a test runs a workstation there and
# takes the link down under it (root only; none where namespaces cannot be
# made). QV_TEST_NETNS names the namespace, QV_TEST_NETNS_LINK the link's
# end on this side, QV_TEST_SERVER_VETH the server as the host reaches it.
# Both go with this script however it ends, killed outright too (at_end).
listen="127.0.0.1"
netns=""
if [ -n "${QV_TEST_SERVER_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null; then
  ns=$(netns_of "$tmp")
  net="10.213.$(( RANDOM % 256 )).$(( (RANDOM % 64) * 4 ))"
  base=${net%.*}
  last=${net##*.}
  near="$base.$(( last + 1 ))"
  far="$base.$(( last + 2 ))"
  at_end "$(declare -f netns_of drop_test_host); drop_test_host $(printf %q "$tmp")"
  if ip netns add "$ns" 2>/dev/null \
    && ip link add "${ns}h" type veth peer name "${ns}n" netns "$ns" \
    && ip addr add "$near/30" dev "${ns}h" && ip link set "${ns}h" up \
    && ip -n "$ns" addr add "$far/30" dev "${ns}n" && ip -n "$ns" link set "${ns}n" up \
    && ip -n "$ns" link set lo up; then
    netns=$ns
    listen="127.0.0.1,$near"
    echo "host all all $far/32 scram-sha-256" >>"$tmp/data/pg_hba.conf"
  else
    ip netns del "$ns" >/dev/null 2>&1 || true
  fi
fi
# A port of the loopback that nothing answers on; another program may take
# it first: then the next one.
started=0
for attempt in 1 2 3 4 5; do
  port=$(( 20000 + RANDOM % 30000 ))
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  if run_without_locks "${as[@]}" "$bindir/pg_ctl" -D "$tmp/data" -w -l "$tmp/server.log" \
    -o "-c listen_addresses='$listen' -c port=$port -c unix_socket_directories='$tmp' -c max_connections=400 \
        -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
        -c shared_buffers=256MB -c max_wal_size=4GB -c checkpoint_timeout=30min ${QV_TEST_SERVER_SETTINGS:-}" start >/dev/null; then
    started=1
    break
  fi
done
[ "$started" -eq 1 ] || { cat "$tmp/server.log" >&2; exit 1; }

( umask 077; printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password" >"$tmp/tcp.pgpass"
  if [ -n "$netns" ]; then printf '%s:%s:*:postgres:%s\n' "$near" "$port" "$password" >>"$tmp/tcp.pgpass"; fi )
unset password
export QV_TEST_SERVER="host=$tmp port=$port user=postgres"
export QV_TEST_SERVER_TCP="host=127.0.0.1 port=$port user=postgres"
export QV_TEST_SERVER_PASSFILE="$tmp/tcp.pgpass"
if [ -n "$netns" ]; then
  export QV_TEST_NETNS="$netns" QV_TEST_NETNS_LINK="${netns}h" QV_TEST_SERVER_VETH="host=$near port=$port user=postgres"
else
  unset QV_TEST_NETNS QV_TEST_NETNS_LINK QV_TEST_SERVER_VETH
fi
mkdir "$tmp/qv-templates"
run_tied "$@"
