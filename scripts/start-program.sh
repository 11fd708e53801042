#!/usr/bin/env bash
# Starts the project's own MariaDB under var/ (once, shared by every ./run that
# is open), prepares the database and config.dat, runs the program and stops
# the server when the last ./run ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
var=${QV_VAR_DIR:-"$root/var"}
dbdir="$var/mariadb"
port=${QV_DB_PORT:-33917}
database=velmdb_c
appdir="$root/build/src/app"
mkdir -p "$var"

# Every open ./run holds a shared lock; the one that can turn it into an
# exclusive lock at the end is the last one and stops the server.
exec 9>"$var/clients.lock"
flock -s 9

stop_if_last() {
  if flock -n -x 9; then
    "$root/scripts/db-server.sh" stop "$dbdir"
    echo "Database server stopped."
  fi
}

# Starting is serialised so that two ./run at once start one server.
(
  flock -x 8
  "$root/scripts/db-server.sh" status "$dbdir" || "$root/scripts/db-server.sh" start "$dbdir" "$port"
) 8>"$var/start.lock" || exit 1
trap stop_if_last EXIT

client() { "$root/scripts/db-server.sh" client "$dbdir" "$@"; }

client -e "CREATE DATABASE IF NOT EXISTS $database DEFAULT CHARACTER SET utf8mb4"
tables=$(client -N -B -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='$database'")
if [ "$tables" = 0 ]; then
  echo "Creating the database $database."
  client "$database" < "$root/db/schema.sql"
  client "$database" < "$root/db/seed.sql"
  # Until the first-run registration exists: one top unit and the operator "admin".
  client "$database" < "$root/db/dev-seed.sql"
fi

pw=$(cat "$dbdir/password")
actual_port=$(cat "$dbdir/port")
# The plain form of ConnectionString (README, "Configuration"); the password is
# letters and digits only, so it needs no braces.
conn="Driver=QMYSQL;Host=127.0.0.1;Port=$actual_port;Database=$database;User=qorvel;Password=$pw"
cfg="$appdir/config.dat"
if [ ! -f "$cfg" ]; then
  cat > "$cfg" <<CFG
[sys]
IsInited=1
DataBaseType=0
InitWay=0
DBFolder=$database
DataBaseServiceName=$dbdir
ConnectionString=$conn

[srvconfig]
ServerIP=127.0.0.1
ServerPort=56880
CFG
else
  # Keep every other line as it is; only the connection may have moved.
  tmp=$(mktemp "$appdir/.config.XXXXXX")
  awk -v c="ConnectionString=$conn" 'BEGIN{done=0} /^[ \t]*ConnectionString[ \t]*=/{ if(!done){print c; done=1}; next } {print}' "$cfg" > "$tmp"
  mv "$tmp" "$cfg"
fi
chmod 600 "$cfg"

cd "$appdir"
set +e
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the program runs under xvfb-run."
  xvfb-run -a "$appdir/qorvel" "$@"
else
  "$appdir/qorvel" "$@"
fi
rc=$?
exit $rc
