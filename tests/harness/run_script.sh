#!/usr/bin/env bash
# ./run as a user meets it, in a scratch copy of the checkout (its own var/,
# program folder, runtime folder and a free port), with the built program in
# its test mode (QV_EXIT_AFTER_STARTUP):
#   - a log-out restart ("R") while ./run runs keeps the database until the
#     restarted instance has ended;
#   - a second ./run meanwhile, without a display, says so first, says that the
#     program runs, and returns;
#   - after the last instance no server, no watcher and no lock is left;
#   - a server that the program started itself is stopped after the program.
# Each instance stays until the step that needs it is over and the script
# tells it to end (QV_EXIT_WHEN_FILE); every wait is for a sign (a line, a
# file, an exit) with a generous bound, and a bound that runs out names its
# step and how long it waited. A loaded machine can take a minute to start
# xvfb-run and the program; the order of the steps must not depend on that.
#   run_script.sh SOURCE_DIR PROGRAM SCRATCH_PARENT
set -u
src=$1
program_built=$2
mkdir -p "$3"
s=$(mktemp -d "$(realpath "$3")/run-XXXXXX")
chmod 755 "$s"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
dbdir="$s/var/mariadb"
bg_pids=()
cleanup() {
  local p
  for p in "${bg_pids[@]}"; do kill "$p" 2>/dev/null; done
  "$s/scripts/db-server.sh" stop "$dbdir" >/dev/null 2>&1
  rm -rf "$s"
}
trap cleanup EXIT

# The copy: scripts and database files of the source, the built program, and
# a set-up that builds nothing (the test run has built it).
mkdir -p "$s/scripts" "$s/db" "$s/build/src/app" "$s/runtime"
cp "$src/run" "$s/"
cp "$src"/scripts/*.sh "$s/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$s/scripts/setup.sh"
cp "$src"/db/*.sql "$s/db/"
cp "$program_built" "$s/build/src/app/qorvel"
program="$s/build/src/app/qorvel"
chmod 700 "$s/runtime"
# Temporary files in the copy too: the hidden screen's X server names its
# authority file on its command line, so the scans for what is left see it.
mkdir -p "$s/tmp"
export XDG_RUNTIME_DIR="$s/runtime" QV_DB_PORT=auto TMPDIR="$s/tmp"
unset QV_VAR_DIR QV_PROGRAM_DIR QV_DB_SCHEMAS

# Scans for processes of this scratch copy: servers, watchers, programs.
leftovers() {
  local i
  # What is ending gets its time: on a loaded machine that can be long.
  for i in $(seq 1 600); do [ -z "$(scan)" ] && return 0; sleep 0.1; done
  scan
}
scan() {
  local p c
  for p in /proc/[0-9]*; do
    c=$(tr '\0' ' ' 2>/dev/null < "$p/cmdline") || continue
    case $c in *"$s/"*) [ "${p#/proc/}" != $$ ] && printf '%s %s\n' "${p#/proc/}" "$c" ;; esac
  done | grep -v -e "run_script.sh" -e "^$BASHPID " || true
}
wait_for() { # seconds file text
  local i
  for i in $(seq 1 $(( $1 * 10 ))); do
    grep -qF -- "$3" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "waited $1 s for \"$3\" in $(basename "$2")"
  return 1
}
# Waits until a command fails (a process or server has gone): seconds, what,
# command...; a bound that runs out says what it waited for and how long.
wait_gone() {
  local secs=$1 what=$2 i
  shift 2
  for i in $(seq 1 $(( secs * 10 ))); do "$@" >/dev/null 2>&1 || return 0; sleep 0.1; done
  echo "waited $secs s for $what"
  return 1
}

# 1. The first ./run, on a platform that needs no display.
#    It stays until step 2 ends it (the time only bounds a script that dies).
QT_QPA_PLATFORM=offscreen QV_EXIT_AFTER_STARTUP=600000 QV_EXIT_WHEN_FILE="$s/first.end" \
  "$s/run" > "$s/run1.log" 2>&1 &
run1=$!
bg_pids+=("$run1")
wait_for 300 "$s/run1.log" "startup VersionType" || { cat "$s/run1.log"; fail "the first ./run did not start the program"; exit 1; }

# 1a. A new installation: no unit and no operator, and config.dat leaves the
#     program to its first run.
cfg="$s/build/src/app/config.dat"
grep -qx 'InitWay=0' "$cfg" || fail "a new config.dat has no InitWay=0"
grep -q '^IsInited=1' "$cfg" && fail "a new database is marked initialised"
n=$("$s/scripts/db-server.sh" client "$dbdir" -N -B -e "SELECT COUNT(*) FROM velmdb_c.managers")
[ "$n" = 0 ] || fail "a new database has operators ($n)"

# 2. The log-out: the running instance starts the program again with "R" and
#    ends; the new one waits for its lock. The restarted instance stays until
#    step 4 ends it.
( cd "$s/build/src/app" && exec setsid env QT_QPA_PLATFORM=offscreen QV_EXIT_AFTER_STARTUP=600000 \
    QV_EXIT_WHEN_FILE="$s/restart.end" "$program" R ) \
  > "$s/restart.log" 2>&1 < /dev/null &
restart=$!
bg_pids+=("$restart")
# The first instance ends once the restarted one is on its way (its process
# is the program), as the log-out does; the new one then takes its lock.
wait_gone 120 "the restarted program to be started" sh -c '! [ /proc/$1/exe -ef "$2" ]' _ "$restart" "$program" \
  || fail "the restarted program did not start"
touch "$s/first.end"
wait_for 300 "$s/restart.log" "restart=1" || fail "the restarted program did not take over: $(cat "$s/restart.log")"
wait_for 120 "$s/run1.log" "started again" || { cat "$s/run1.log"; fail "./run did not follow the restarted program"; }
kill -0 "$run1" 2>/dev/null || fail "./run ended with the first instance"
"$s/scripts/db-server.sh" status "$dbdir" || fail "the database stopped under the restarted program"
port=$(cat "$dbdir/port")
[ "$port" != 33917 ] || fail "the test server took the developer's port"
pw=$(sed -n 's/^ConnectionString=.*Password=\([A-Za-z0-9]*\).*/\1/p' "$s/build/src/app/config.dat")
out=$(MYSQL_PWD=$pw mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -uqorvel -N -B \
        -e "SELECT COUNT(*) > 0 FROM velmdb_c.xstable" 2>&1)
[ "$out" = 1 ] || fail "the restarted program's database is not reachable with config.dat's account: $out"
[ "$(stat -c %a "$s/build/src/app/config.dat")" = 600 ] || fail "config.dat is mode $(stat -c %a "$s/build/src/app/config.dat")"

# 3. A second ./run meanwhile, without a display, as an ordinary start (not the
#    test mode): on xvfb-run's hidden screen it says so on the terminal and
#    fails at once, where a message box would wait for ever.
#    Its rm cannot remove folders named like xvfb-run's own, as happened on a
#    loaded machine: xvfb-run then ended with 5 and left its X server, which
#    held the lock of ./run, and the database server, running.
mkdir -p "$s/shim"
printf '#!/bin/sh\ncase "$*" in *xvfb-run.*) exit 1;; esac\nexec /bin/rm "$@"\n' > "$s/shim/rm"
chmod +x "$s/shim/rm"
#    "At once" is bounded by the timeout: a start that waits for a box nobody
#    sees never ends, one that fails at once ends within it however loaded
#    the machine is.
t0=$(date +%s)
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QV_EXIT_AFTER_STARTUP -u QV_EXIT_WHEN_FILE \
  PATH="$s/shim:$PATH" timeout 300 "$s/run" > "$s/run2.log" 2>&1
rc=$?
[ "$rc" = 124 ] && fail "the second ./run did not end within 300 s (it waits for something nobody sees)"
[ "$rc" = 1 ] || fail "the second ./run ended with $rc, not 1, after $(( $(date +%s) - t0 )) s: $(cat "$s/run2.log")"
head -n 1 "$s/run2.log" | grep -q "No display" || fail "the second ./run did not first say that there is no display: $(head -n 2 "$s/run2.log")"
grep -q "xvfb-run" "$s/run2.log" && grep -q "kill [0-9]" "$s/run2.log" || fail "no word on xvfb-run and how to stop it: $(cat "$s/run2.log")"
grep -qx "系统已经在运行" "$s/run2.log" || fail "the second start did not say that the program runs: $(cat "$s/run2.log")"
"$s/scripts/db-server.sh" status "$dbdir" || fail "the second ./run stopped the database"
for _ in $(seq 1 600); do
  xvfb_left=$(scan | grep -e "Xvfb" || true)
  [ -z "$xvfb_left" ] && break
  sleep 0.1
done
[ -z "$xvfb_left" ] || fail "the second ./run left its hidden screen running (waited 60 s): $xvfb_left"
kill -0 "$run1" 2>/dev/null || fail "the first ./run ended before the restarted program"
kill -0 "$restart" 2>/dev/null || fail "the restarted program ended before it was told to"

# 4. The restarted instance ends: the first ./run stops the server and ends.
touch "$s/restart.end"
wait_gone 300 "the first ./run to end after the last instance" kill -0 "$run1" \
  || fail "the first ./run did not end after the last instance"
wait "$run1"
rc=$?
[ "$rc" = 0 ] || fail "the first ./run ended with $rc: $(cat "$s/run1.log")"
# The first ./run or the second one's watcher stops it, whichever ends last.
wait_gone 120 "the database server to stop" "$s/scripts/db-server.sh" status "$dbdir" \
  || fail "the database server outlived the last instance"
left=$(leftovers)
[ -z "$left" ] || fail "left running after the last program: $left"
flock -n -x "$dbdir/clients.lock" true || fail "the clients' lock is still held"
[ -e "$s/runtime/Dovrant.lock" ] && fail "the program's lock is left"

# 5. The program starts the server itself (its service start after a failed
#    connection) and ends: the server goes after it. A copy of the shell named
#    like the program stands in for it.
mkdir -p "$s/fake"
cp "$(command -v bash)" "$s/fake/qorvel"
# It ends when the test says so, not after a fixed time that a loaded
# machine could spend before the server is even looked at.
"$s/fake/qorvel" -c '"$1" start "$2" auto > "$3" 2>&1; for _ in $(seq 1 6000); do [ -e "$4" ] && break; sleep 0.1; done' \
  _ "$s/scripts/db-server.sh" "$dbdir" "$s/fake.log" "$s/fake.end" &
fake=$!
bg_pids+=("$fake")
wait_for 300 "$s/fake.log" "started on" || fail "the program's start of the server failed: $(cat "$s/fake.log")"
"$s/scripts/db-server.sh" status "$dbdir" || fail "the server the program started is not running"
touch "$s/fake.end"
wait "$fake"
wait_gone 120 "the server the program started to stop after it" "$s/scripts/db-server.sh" status "$dbdir" \
  || fail "the server the program started outlived it"
left=$(leftovers)
[ -z "$left" ] || fail "left running after the program that started the server: $left"

if [ "$failures" -gt 0 ]; then
  echo "--- run1.log"; cat "$s/run1.log"; echo "--- run2.log"; cat "$s/run2.log"
  echo "$failures failure(s)"; exit 1
fi
echo "two ./run, a restart, the program's own server start: nothing left behind"
