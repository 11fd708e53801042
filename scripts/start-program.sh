#!/usr/bin/env bash
# Starts the project's own MariaDB under var/ (once, shared by every ./run that
# is open), prepares the database and config.dat, runs the program and stops
# the server when the program's last instance has ended: a log-out starts the
# program again ("R") and ends the first process, so the instances are
# followed, not the child.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
var=${QV_VAR_DIR:-"$root/var"}
dbdir="$var/mariadb"
port=${QV_DB_PORT:-33917}
database=velmdb_c
appdir="$root/build/src/app"
program="$appdir/qorvel"
server() { "$root/scripts/db-server.sh" "$@"; }
if no_display && [ -z "${QV_NO_DISPLAY_SAID:-}" ]; then
  say_no_display
fi
mkdir -p "$dbdir"

# Every open ./run (and watcher) holds a shared lock; the one that can turn it
# into an exclusive lock at the end, when no instance of the program runs, is
# the last one and stops the server. A failed attempt gives up the shared lock
# (flock converts by unlocking first), so of two that end together the later
# one succeeds.
exec 9>>"$dbdir/clients.lock"
flock -s 9

finish() {
  set +e
  [ -n "${xauth_dir:-}" ] && rm -rf "$xauth_dir"
  if program_running "$program"; then
    # An instance that this ./run does not wait for (it ran before this one
    # started, or this one was interrupted). When no other ./run or watcher
    # holds the lock, a watcher takes over and stops the server after it.
    exec 9>&-
    if flock -n -x "$dbdir/clients.lock" true; then
      ( exec_without_descriptors setsid "$root/scripts/db-server.sh" keep "$dbdir" "$program" ) \
        >/dev/null 2>&1 </dev/null &
    fi
  elif flock -n -x 9; then
    server stop "$dbdir"
  fi
}

server start "$dbdir" "$port" || exit 1
trap finish EXIT

client() { server client "$dbdir" "$@"; }

client -e "CREATE DATABASE IF NOT EXISTS $database DEFAULT CHARACTER SET utf8mb4"
tables=$(client -N -B -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='$database'")
# A new database has no unit and no operator: the program's first run
# registers them, so config.dat must say that it has not been initialised.
created=0
if [ "$tables" = 0 ]; then
  echo "Creating the database $database."
  client "$database" < "$root/db/schema.sql"
  client "$database" < "$root/db/seed.sql"
  created=1
fi

actual_port=$(cat "$dbdir/port")
# The plain form of ConnectionString (README, "Configuration"); the password is
# letters and digits only, so it needs no braces. It goes to awk through the
# environment, never on a command line.
QV_CONNECTION="Driver=QMYSQL;Host=127.0.0.1;Port=$actual_port;Database=$database;User=qorvel;Password=$(cat "$dbdir/password")"
export QV_CONNECTION
cfg="$appdir/config.dat"
(
  umask 077
  if [ ! -f "$cfg" ]; then
    cat > "$cfg" <<CFG
[sys]
DataBaseType=0
InitWay=0
YearTop=287
DBFolder=$database
DataBaseServiceName=$dbdir
ConnectionString=$QV_CONNECTION

[srvconfig]
ServerIP=127.0.0.1
ServerPort=56880
CFG
  else
    # Keep every other line as it is; only the connection may have moved,
    # and a database created just now is not initialised (IsInited=0 in [sys]).
    tmp=$(mktemp "$appdir/.config.XXXXXX")
    awk -v created="$created" '
      BEGIN { done = 0; insys = 0; sawsys = 0; inited = (created != "1") }
      /^[ \t]*\[/ {
        if (insys && !inited) { print "IsInited=0"; inited = 1 }
        insys = (tolower($0) ~ /^[ \t]*\[sys\][ \t\r]*$/)
        if (insys) sawsys = 1
        print; next
      }
      /^[ \t]*ConnectionString[ \t]*=/ { if (!done) { print "ConnectionString=" ENVIRON["QV_CONNECTION"]; done = 1 }; next }
      insys && !inited && tolower($0) ~ /^[ \t]*isinited[ \t]*=/ { print "IsInited=0"; inited = 1; next }
      { print }
      END { if (!inited) { if (!sawsys) print "[sys]"; print "IsInited=0" } }' \
      "$cfg" > "$tmp"
    mv "$tmp" "$cfg"
  fi
  chmod 600 "$cfg"
)
unset QV_CONNECTION

# A ./run while the program already runs: the program shows "系统已经在运行" and
# ends (on the hidden screen of xvfb-run, which QV_NO_DISPLAY tells it of, it
# writes the text here and ends with status 1); the ./run (or watcher) of the
# running instance keeps the server.
already=
program_running "$program" && already=1

cd "$appdir"
set +e
if no_display; then
  echo "Starting it under xvfb-run, where nobody sees it."
  # The screen's authority file is ours: xvfb-run then removes no folder of its
  # own at the end, a removal whose failure would make it leave its X server
  # running and end with its own status instead of the program's. Neither
  # xvfb-run nor its server holds this ./run's lock (descriptor 9): a server
  # left behind would keep the database server up for ever.
  xauth_dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX")
  : > "$xauth_dir/Xauthority"
  # shellcheck disable=SC2016
  QV_NO_DISPLAY=1 xvfb-run -a -f "$xauth_dir/Xauthority" \
    sh -c 'echo "Stop it with Ctrl+C here, or from another terminal with: kill $$"; exec "$0" "$@"' "$program" "$@" 9>&-
  rc=$?
  rm -rf "$xauth_dir" 2>/dev/null
else
  "$program" "$@"
  rc=$?
fi
set -e
if [ -z "$already" ] && program_running "$program"; then
  echo "The program was started again; the database server stays until it ends."
  while program_running "$program"; do sleep 0.5; done
fi
exit $rc
