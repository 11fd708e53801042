#!/usr/bin/env bash
# The private server's account and process: the password is never on a
# command line during a start, the account reaches its own databases only and
# no file of the machine, the server holds none of its caller's descriptors,
# runs as mysql where it can, and "stop" finds it without a (good) pid file.
#   db_server_account.sh SOURCE_DIR SCRATCH_PARENT
set -u
src=$1
mkdir -p "$2"
tmp=$(mktemp -d "$(realpath "$2")/dbacct-XXXXXX")
chmod 755 "$tmp" # a private server folder that mysql may enter
dir="$tmp/server"
script="$src/scripts/db-server.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() {
  "$script" stop "$dir" >/dev/null 2>&1
  [ -n "${sampler:-}" ] && kill "$sampler" 2>/dev/null
  [ -n "${decoy:-}" ] && kill "$decoy" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Every client and server program the start runs goes through a recorder of
# its arguments, and a sampler reads the process list meanwhile.
shim="$tmp/shim"
mkdir -p "$shim"
for name in mariadb mariadb-admin mariadbd mariadb-install-db awk sed grep cat head tr base64 md5sum cut; do
  real=$(command -v "$name") || continue
  printf '#!/bin/bash\nprintf "%%s " "$0" "$@" >> %q\necho >> %q\nexec %q "$@"\n' \
    "$tmp/argv.log" "$tmp/argv.log" "$real" > "$shim/$name"
  chmod +x "$shim/$name"
done
( while :; do ps -eo args >> "$tmp/ps.log"; sleep 0.01; done ) &
sampler=$!

# A lock held by the caller while it starts the server (as ./run holds its own).
exec 7>>"$tmp/caller.lock"
flock -s 7
PATH="$shim:$PATH" "$script" start "$dir" auto > "$tmp/start1.log" 2>&1 || { cat "$tmp/start1.log"; fail "first start"; exit 1; }
"$script" stop "$dir" > /dev/null
# The second start sets the existing password again.
PATH="$shim:$PATH" "$script" start "$dir" auto > "$tmp/start2.log" 2>&1 || { cat "$tmp/start2.log"; fail "second start"; exit 1; }
exec 7>&-
kill "$sampler"; wait "$sampler" 2>/dev/null; sampler=

pw=$(cat "$dir/password")
[ ${#pw} -ge 16 ] || fail "no password made"
[ "$(stat -c %a "$dir/password")" = 600 ] || fail "the password file is mode $(stat -c %a "$dir/password")"
grep -q '^[^ ]*/mariadb .*-S' "$tmp/argv.log" || fail "the recorder saw no client run: $(head -3 "$tmp/argv.log")"
grep -q 'mariadbd' "$tmp/ps.log" || fail "the process list was not sampled during the start"
grep -qF -- "$pw" "$tmp/argv.log" && fail "the password was on a command line: $(grep -F -- "$pw" "$tmp/argv.log" | head -1)"
grep -qF -- "$pw" "$tmp/ps.log" && fail "the password showed in the process list"

pid=$(cat "$dir/mariadb.pid")
# The caller's lock is free again: the server did not inherit it.
flock -n -x "$tmp/caller.lock" true || fail "the server holds its caller's lock"
if ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -e 'caller.lock' -e 'start.lock'; then
  fail "the server holds lock files: $(ls -l "/proc/$pid/fd" | grep '\.lock')"
fi

owner=$(ps -o user= -p "$pid")
if [ "$(id -u)" = 0 ] && id -u mysql >/dev/null 2>&1 && runuser -u mysql -- test -x "$dir"; then
  [ "$owner" = mysql ] || fail "the server runs as $owner, not mysql"
elif [ "$(id -u)" = 0 ]; then
  [ "$owner" = root ] || fail "the server runs as $owner"
  grep -q 'runs as root' "$tmp/start1.log" || fail "no word that the server runs as root"
  echo "note: mysql cannot enter $dir here; the server runs as root"
fi

# The account, over TCP as the program connects; the password through the
# environment.
port=$(cat "$dir/port")
q() { MYSQL_PWD=$pw mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -uqorvel -N -B -e "$1" 2>&1; }
echo "readable by the server" > "$dir/files/probe.txt"
chmod 644 "$dir/files/probe.txt"
[ "$(q "SELECT LOAD_FILE('/etc/passwd') IS NULL, LOAD_FILE('$dir/files/probe.txt') IS NULL")" = "1	1" ] \
  || fail "LOAD_FILE read a file: $(q "SELECT LEFT(LOAD_FILE('/etc/passwd'),20)")"
out=$(q "SELECT 'x' INTO OUTFILE '$dir/files/out.txt'")
case $out in *"Access denied"*FILE*) ;; *) fail "INTO OUTFILE was not refused: $out" ;; esac
[ -e "$dir/files/out.txt" ] && fail "INTO OUTFILE wrote a file"
[ "$(q "SELECT @@secure_file_priv")" = "$dir/files/" ] || fail "secure_file_priv is $(q "SELECT @@secure_file_priv")"
grants=$(q "SHOW GRANTS")
echo "$grants" | grep -qiE 'FILE|SUPER|GRANT OPTION|ALL PRIVILEGES ON \*\.\*' && fail "too many rights: $grants"
out=$(q "CREATE DATABASE velmdb_c; CREATE TABLE velmdb_c.t (a INT); DROP DATABASE velmdb_c")
[ -z "$out" ] || fail "the program's database is not usable: $out"
for other in mysql velmdbxc other_db; do
  out=$(q "CREATE TABLE $other.t (a INT)")
  case $out in *denied*) ;; *) fail "the account reached $other: $out" ;; esac
done
out=$(q "SET GLOBAL max_connections=400")
case $out in *denied*) ;; *) fail "SET GLOBAL allowed: $out" ;; esac

# stop: the pid file gone, then naming another process.
rm -f "$dir/mariadb.pid"
out=$("$script" stop "$dir")
case $out in *"Stopped the MariaDB server"*"data folder"*) ;; *) fail "stop without a pid file said: $out" ;; esac
kill -0 "$pid" 2>/dev/null && fail "stop without a pid file left the server running"
"$script" status "$dir" && fail "status says running after stop"
out=$("$script" stop "$dir")
case $out in *"No MariaDB server"*) ;; *) fail "a second stop said: $out" ;; esac

"$script" start "$dir" auto > /dev/null || fail "third start"
pid=$(cat "$dir/mariadb.pid")
sleep 300 & decoy=$!
echo "$decoy" > "$dir/mariadb.pid"
"$script" status "$dir" || fail "status did not find the server past a wrong pid file"
out=$("$script" stop "$dir")
case $out in *"process $pid"*"data folder"*) ;; *) fail "stop with a wrong pid file said: $out" ;; esac
kill -0 "$decoy" 2>/dev/null || fail "stop killed the process a wrong pid file named"
kill -0 "$pid" 2>/dev/null && fail "stop with a wrong pid file left the server running"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"; exit 1
fi
echo "account, process list, descriptors and stop checked"
