#!/usr/bin/env bash
# Starts and stops a private MariaDB server whose files all live in one folder.
#   db-server.sh start DIR [PORT|auto]   start (or reuse) the server of DIR
#   db-server.sh stop DIR                stop it (waits, then kills)
#   db-server.sh status DIR              exit 0 when it runs
#   db-server.sh client DIR [args...]    run the mariadb client against it as its administrator
# DIR receives: data/, the socket, the pid file, "port", "password" (the program's
# database account, readable by the owner only) and server.log.
# QV_DB_EXTRA adds server options (the tests relax flushing with it); QV_DB_BIND
# is the loopback address it listens on (127.0.0.1 unless given).
set -u
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|status|client DIR [PORT]" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
pidf="$dir/mariadb.pid"
log="$dir/server.log"
sock="$dir/mariadb.sock"
# A unix socket path is limited to 107 bytes; a deep folder gets one under /tmp.
if [ ${#sock} -gt 100 ]; then
  sock="/tmp/qv-$(printf '%s' "$dir" | md5sum | cut -c1-12).sock"
fi
db_user=qorvel
bind=${QV_DB_BIND:-127.0.0.1}
case "$bind" in
  127.*) ;;
  *) echo "QV_DB_BIND must be a loopback address (127.x.y.z), not $bind" >&2; exit 2 ;;
esac

running() {
  [ -f "$pidf" ] || return 1
  local pid
  pid=$(cat "$pidf" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

port_in_use() {
  (exec 3<>"/dev/tcp/$bind/$1") 2>/dev/null
}

admin() {
  mariadb --no-defaults -u"$(id -un)" -S "$sock" "$@"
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
  local port=$1
  local user_opt=()
  [ "$(id -u)" = 0 ] && user_opt=(--user=root)
  rm -f "$sock" "$pidf"
  mkdir -p "$dir/tmp"
  # shellcheck disable=SC2086
  setsid nohup mariadbd --no-defaults --datadir="$data" "${user_opt[@]}" \
    --socket="$sock" --port="$port" --bind-address="$bind" --pid-file="$pidf" \
    --log-error="$log" --lower-case-table-names=1 --tmpdir="$dir/tmp" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --skip-name-resolve --max-allowed-packet=256M --innodb-buffer-pool-size=256M \
    --max-connections=500 ${QV_DB_EXTRA:-} >/dev/null 2>&1 </dev/null &
  local pid=$!
  if wait_ready "$pid"; then
    echo "$pid" > "$pidf"
    echo "$port" > "$dir/port"
    echo "$sock" > "$dir/socket"
    return 0
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}

ensure_account() {
  if [ ! -s "$dir/password" ]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/password")
  fi
  local pw
  pw=$(cat "$dir/password")
  admin -e "CREATE USER IF NOT EXISTS '$db_user'@'localhost' IDENTIFIED BY '$pw';
            CREATE USER IF NOT EXISTS '$db_user'@'127.0.0.1' IDENTIFIED BY '$pw';
            ALTER USER '$db_user'@'localhost' IDENTIFIED BY '$pw';
            ALTER USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$pw';
            GRANT ALL PRIVILEGES ON *.* TO '$db_user'@'localhost' WITH GRANT OPTION;
            GRANT ALL PRIVILEGES ON *.* TO '$db_user'@'127.0.0.1' WITH GRANT OPTION;"
}

case "$cmd" in
  status)
    running ;;
  client)
    shift 2
    admin "$@" ;;
  start)
    want=${3:-auto}
    if running; then
      echo "MariaDB of $dir is already running (port $(cat "$dir/port" 2>/dev/null))."
      exit 0
    fi
    if [ "$want" != auto ] && port_in_use "$want"; then
      echo "Port $want on $bind is already in use by another program; the database server is not started." >&2
      echo "Stop that program or choose another port (QV_DB_PORT)." >&2
      exit 1
    fi
    if [ ! -d "$data/mysql" ]; then
      rm -rf "$data"
      user_opt=()
      [ "$(id -u)" = 0 ] && user_opt=(--user=root)
      mkdir -p "$dir/tmp"
      installed=
      for _ in 1 2; do
        if mariadb-install-db --no-defaults --datadir="$data" "${user_opt[@]}" --tmpdir="$dir/tmp" \
             --lower-case-table-names=1 --skip-test-db --auth-root-authentication-method=socket \
             >"$dir/install.log" 2>&1; then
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
        if start_server "$port"; then ok=1; break; fi
        grep -q -i 'bind' "$log" 2>/dev/null || break
      done
      [ -n "$ok" ] || { echo "MariaDB did not start; see $log" >&2; exit 1; }
    else
      start_server "$want" || { echo "MariaDB did not start on port $want; see $log" >&2; exit 1; }
    fi
    ensure_account || { echo "Could not set up the database account; see $log" >&2; exit 1; }
    echo "MariaDB of $dir started on $bind:$(cat "$dir/port")." ;;
  stop)
    running || { rm -f "$pidf"; exit 0; }
    pid=$(cat "$pidf")
    mariadb-admin --no-defaults -u"$(id -un)" -S "$sock" --connect-timeout=5 shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null
    for _ in $(seq 1 150); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -9 "$pid" 2>/dev/null
      sleep 0.5
    fi
    rm -f "$pidf" ;;
  *)
    echo "unknown command $cmd" >&2; exit 2 ;;
esac
