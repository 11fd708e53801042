#!/usr/bin/env bash
# Starts and stops a private MariaDB server whose files all live in one folder.
#   db-server.sh start DIR [PORT|auto]   start (or reuse) the server of DIR
#   db-server.sh stop DIR                stop it (waits, then kills) and say what was done
#   db-server.sh status DIR              exit 0 when it runs
#   db-server.sh client DIR [args...]    run the mariadb client against it as its administrator
#   db-server.sh keep DIR PROGRAM        (internal) stop the server once no instance of PROGRAM runs
# DIR receives: data/, run/ (socket and the server's own pid file), tmp/, files/
# (the only folder the server reads or writes files in for statements), the pid
# file "mariadb.pid", "port", "socket", "password" (the database account's,
# readable by the owner only), "schemas", server.log and the lock files.
#
# The account "qorvel" has every right on the databases named in "schemas"
# (patterns where % is any text; other characters stand for themselves) and
# none elsewhere: no FILE, SUPER or GRANT. QV_DB_SCHEMAS sets the patterns and
# is kept in "schemas" for later starts; the default is the program's database
# velmdb_c. QV_DB_EXTRA adds server options (the tests relax flushing with it);
# QV_DB_BIND is the loopback address it listens on (127.0.0.1 unless given).
#
# Started by root, the server runs as the system user mysql when there is one
# and it can enter DIR; otherwise (for example a folder below /root) as root.
# A server started by the program itself is stopped once the program's last
# instance has ended.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|status|client DIR [PORT]" >&2; exit 2; }
dir=$(realpath -m -- "$dir")
data="$dir/data"
rundir="$dir/run"
pidf="$dir/mariadb.pid"
log="$dir/server.log"
db_user=qorvel
bind=${QV_DB_BIND:-127.0.0.1}
case "$bind" in
  127.*) ;;
  *) echo "QV_DB_BIND must be a loopback address (127.x.y.z), not $bind" >&2; exit 2 ;;
esac

# The socket of a running server is the one it was started with.
socket_path() {
  local s
  s=$(cat "$dir/socket" 2>/dev/null)
  if [ -z "$s" ]; then
    s="$rundir/mariadb.sock"
    # A unix socket path is limited to 107 bytes; a deep folder gets one under /tmp.
    [ ${#s} -gt 100 ] && s="/tmp/qv-$(printf '%s' "$dir" | md5sum | cut -c1-12).sock"
  fi
  printf '%s\n' "$s"
}

# pid: true when it is a MariaDB server whose data folder is this one's.
is_server_of() {
  local -a args
  local a
  [ -r "/proc/$1/cmdline" ] || return 1
  mapfile -d '' args < "/proc/$1/cmdline" 2>/dev/null || return 1
  [ ${#args[@]} -gt 0 ] || return 1
  case ${args[0]##*/} in mariadbd|mysqld) ;; *) return 1 ;; esac
  for a in "${args[@]}"; do
    case $a in
      --datadir=*) [ "$(realpath -m -- "${a#--datadir=}")" = "$data" ] && return 0 ;;
    esac
  done
  return 1
}

# Sets server_pid to the server's process: the pid file's when it is this
# folder's server, else any process serving this data folder (a lost or stale
# pid file); found_by tells which.
server_pid=
found_by=
find_server() {
  local pid p
  server_pid='' found_by=''
  pid=$(cat "$pidf" 2>/dev/null)
  if [[ $pid =~ ^[0-9]+$ ]] && is_server_of "$pid"; then
    server_pid=$pid found_by=pidfile; return 0
  fi
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    if is_server_of "$pid"; then server_pid=$pid found_by=scan; return 0; fi
  done
  return 1
}

port_in_use() {
  (exec 3<>"/dev/tcp/$bind/$1") 2>/dev/null
}

admin() {
  mariadb --no-defaults -u"$(id -un)" -S "$(socket_path)" "$@"
}

# The user the server runs as: mysql where it can enter the folder, else root;
# nothing when not started by root.
server_user() {
  [ "$(id -u)" = 0 ] || return 0
  if id -u mysql >/dev/null 2>&1 && runuser -u mysql -- test -x "$dir" 2>/dev/null; then
    echo mysql
  else
    echo root
  fi
}

# Folders the server writes in belong to the user it runs as.
prepare_folders() {
  local user=$1
  mkdir -p "$rundir" "$dir/tmp" "$dir/files"
  touch "$log"
  if [ "$user" = mysql ]; then
    chown mysql:mysql "$rundir" "$dir/tmp" "$dir/files" "$log"
    [ -d "$data" ] && find "$data" ! -user mysql -exec chown -h mysql:mysql {} +
  fi
  chmod 755 "$rundir"
  chmod 750 "$dir/files" "$dir/tmp"
}

wait_ready() {
  local pid=$1 i
  for i in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    if mariadb-admin --no-defaults -u"$(id -un)" -S "$sock" --connect-timeout=2 ping >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}

start_server() {
  local port=$1 user=$2 pid own
  local user_opt=()
  [ -n "$user" ] && user_opt=(--user="$user")
  rm -f "$sock" "$pidf" "$rundir/mariadbd.pid" "$dir/socket"
  # shellcheck disable=SC2086
  ( exec_without_descriptors setsid mariadbd --no-defaults --datadir="$data" "${user_opt[@]}" \
    --socket="$sock" --port="$port" --bind-address="$bind" --pid-file="$rundir/mariadbd.pid" \
    --log-error="$log" --lower-case-table-names=1 --tmpdir="$dir/tmp" --secure-file-priv="$dir/files" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --skip-name-resolve --max-allowed-packet=256M --innodb-buffer-pool-size=256M \
    --max-connections=500 ${QV_DB_EXTRA:-} ) >/dev/null 2>&1 </dev/null &
  pid=$!
  if wait_ready "$pid"; then
    own=$(cat "$rundir/mariadbd.pid" 2>/dev/null)
    [[ $own =~ ^[0-9]+$ ]] && is_server_of "$own" && pid=$own
    echo "$pid" > "$pidf"
    echo "$port" > "$dir/port"
    echo "$sock" > "$dir/socket"
    return 0
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}

# The database name patterns the account may use.
schemas() {
  local list
  if [ -n "${QV_DB_SCHEMAS:-}" ]; then
    list=$QV_DB_SCHEMAS
  elif [ -s "$dir/schemas" ]; then
    list=$(cat "$dir/schemas")
  else
    list=velmdb_c
  fi
  local p
  for p in $list; do
    [[ $p =~ ^[A-Za-z0-9_%]{1,64}$ ]] || { echo "not a database name pattern: $p" >&2; return 1; }
  done
  printf '%s\n' $list
}

# The account of the program: a password of its own, read by the client from
# standard input, never from a command line; rights on its databases only.
ensure_account() {
  local patterns pw sql host p
  patterns=$(schemas) || return 1
  printf '%s\n' $patterns > "$dir/schemas"
  if [ ! -s "$dir/password" ]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/password")
  fi
  chmod 600 "$dir/password"
  pw=$(cat "$dir/password")
  [[ $pw =~ ^[A-Za-z0-9]+$ ]] || { echo "the password in $dir/password must be letters and digits" >&2; return 1; }
  sql=
  for host in localhost 127.0.0.1; do
    sql+="CREATE USER IF NOT EXISTS '$db_user'@'$host' IDENTIFIED BY '$pw';
ALTER USER '$db_user'@'$host' IDENTIFIED BY '$pw';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM '$db_user'@'$host';
"
    for p in $patterns; do
      sql+="GRANT ALL PRIVILEGES ON \`${p//_/\\_}\`.* TO '$db_user'@'$host';
"
    done
  done
  printf '%s' "$sql" | admin
}

# The program that ran this script, when it is ours: its executable.
calling_program() {
  local exe
  exe=$(readlink "/proc/$PPID/exe" 2>/dev/null) || return 1
  exe=${exe% (deleted)}
  [ "${exe##*/}" = qorvel ] || return 1
  printf '%s\n' "$exe"
}

stop_server() {
  local pid
  if ! find_server; then
    if [ -f "$pidf" ]; then
      echo "No MariaDB server of $dir is running; removed its stale pid file."
    else
      echo "No MariaDB server of $dir is running."
    fi
    rm -f "$pidf"
    return 0
  fi
  pid=$server_pid
  local how="its pid file"
  [ "$found_by" = scan ] && how="its data folder: the pid file was missing or named another process"
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    sleep 0.5
    echo "Killed the MariaDB server of $dir (process $pid), which did not shut down within 30 s; found by $how."
  else
    echo "Stopped the MariaDB server of $dir (process $pid), found by $how."
  fi
  rm -f "$pidf" "$dir/socket"
}

case "$cmd" in
  status)
    find_server ;;
  client)
    shift 2
    admin "$@" ;;
  keep)
    program=${3:-}
    [ -n "$program" ] || exit 2
    # One watcher per program: every service start of the program (each
    # backup and restore restarts the server) finds the first one still
    # watching and leaves it at that.
    exec 7>>"$dir/keep-$(printf '%s' "$program" | md5sum | cut -c1-16).lock"
    flock -n -x 7 || exit 0
    exec 9>>"$dir/clients.lock"
    flock -s 9
    while program_running "$program"; do sleep 1; done
    if flock -n -x 9; then
      exec 8>>"$dir/start.lock"
      flock -x 8
      stop_server
    fi ;;
  start)
    want=${3:-auto}
    mkdir -p "$dir"
    # One start or stop of a folder at a time.
    exec 8>>"$dir/start.lock"
    flock -x 8
    if find_server; then
      [ "$found_by" = pidfile ] || echo "$server_pid" > "$pidf"
      # The account's rights follow the current patterns also on a server
      # that was left running (or started by an older version of this script).
      ensure_account || { echo "Could not set up the database account; see $log" >&2; exit 1; }
      echo "MariaDB of $dir is already running (port $(cat "$dir/port" 2>/dev/null))."
      exit 0
    fi
    if [ "$want" != auto ] && port_in_use "$want"; then
      echo "Port $want on $bind is already in use by another program; the database server is not started." >&2
      echo "Stop that program or choose another port (QV_DB_PORT)." >&2
      exit 1
    fi
    schemas >/dev/null || exit 1
    user=$(server_user)
    if [ "$user" = root ]; then
      echo "The database server runs as root: the system user mysql is missing or cannot enter $dir."
    fi
    rm -f "$dir/socket"
    sock=$(socket_path)
    prepare_folders "$user"
    if [ ! -d "$data/mysql" ]; then
      rm -rf "$data"
      user_opt=()
      [ -n "$user" ] && user_opt=(--user="$user")
      installed=
      for _ in 1 2; do
        if ( exec_without_descriptors mariadb-install-db --no-defaults --datadir="$data" "${user_opt[@]}" \
               --tmpdir="$dir/tmp" --lower-case-table-names=1 --skip-test-db \
               --auth-root-authentication-method=socket ) >"$dir/install.log" 2>&1 </dev/null; then
          installed=1; break
        fi
        rm -rf "$data"
      done
      if [ -z "$installed" ]; then
        echo "Could not create the MariaDB data folder $data; see $dir/install.log" >&2
        exit 1
      fi
    fi
    if [ "$want" = auto ]; then
      ok=
      for _ in 1 2 3 4 5 6 7 8; do
        port=$(( 20000 + RANDOM % 25000 ))
        port_in_use "$port" && continue
        if start_server "$port" "$user"; then ok=1; break; fi
        grep -q -i 'bind' "$log" 2>/dev/null || break
      done
      [ -n "$ok" ] || { echo "MariaDB did not start; see $log" >&2; exit 1; }
    else
      start_server "$want" "$user" || { echo "MariaDB did not start on port $want; see $log" >&2; exit 1; }
    fi
    ensure_account || { echo "Could not set up the database account; see $log" >&2; exit 1; }
    echo "MariaDB of $dir started on $bind:$(cat "$dir/port")."
    # Started by the program (its service start after a failed connection):
    # nobody else stops this server, so a watcher does once the program's
    # last instance has ended.
    if program=$(calling_program); then
      ( exec_without_descriptors setsid "$here/db-server.sh" keep "$dir" "$program" ) >/dev/null 2>&1 </dev/null &
    fi ;;
  stop)
    [ -d "$dir" ] && { exec 8>>"$dir/start.lock"; flock -x 8; }
    stop_server ;;
  *)
    echo "unknown command $cmd" >&2; exit 2 ;;
esac
