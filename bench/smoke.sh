#!/usr/bin/env bash
# One benchmark once at its smallest size, as the test suite runs it: that it
# still works (it ends with status 0 and gives its closing lines), nothing
# timed or compared.
#   bench/smoke.sh BUILD TESTDB make-db         the small database, made afresh
#   bench/smoke.sh BUILD TESTDB BENCHMARK db    a benchmark on that database
#   bench/smoke.sh BUILD TESTDB BENCHMARK none  a benchmark that needs none
# TESTDB is the test run's server folder (its port and password files); the
# database is t_bench_smoke (the test account may use t_ databases only).
set -euo pipefail
build=$1 testdb=$2 what=$3 kind=${4:-none}
export QV_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen
# Only those on the database read the server's port: the others may run
# before the test run's server is up.
db=()
if [ "$kind" = db ] || [ "$what" = make-db ]; then
  db=(--host 127.0.0.1 --port "$(cat "$testdb/port")" --user qorvel --password-file "$testdb/password"
      --database t_bench_smoke)
fi
gb=(--benchmark_repetitions=1 --benchmark_min_time=0.01)

if [ "$what" = make-db ]; then
  # 50 units, 100 organisations, 1,000 persons and the full dictionaries.
  exec "$build/bench/make_bench_db" "${db[@]}" --scale 0.005 --threads 2 --replace
fi

args=()
case "$what" in
  # Its inputs are large by design (what a file declares): the text forms only,
  # two hostile workbooks of a few KB, each read in a child process of its own.
  bench_hostile_files) args=('^text form$') ;;
  bench_many_clerks) args=(--clerks 2 --seconds 3) ;;
  bench_backup)
    # A backup stops its server: a private one of its own, small, stopped after.
    dir="$build/bench/smoke-backup"
    trap '"$(dirname "$0")/../scripts/db-server.sh" stop "$dir" >/dev/null 2>&1 || true' EXIT
    export QV_DB_EXTRA="--innodb-buffer-pool-size=64M --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=0"
    args=("${gb[@]}" --server-dir "$dir" --scale 0.002) ;;
  *) args=("${gb[@]}") ;;
esac
[ "$kind" = db ] && args+=("${db[@]}")

status=0
out=$("$build/bench/$what" "${args[@]}" 2>&1 </dev/null) || status=$?
echo "$out"
if [ "$status" != 0 ]; then
  echo "smoke: $what ended with status $status" >&2
  exit 1
fi
# Its closing lines, as bench/run-all reads them.
if ! echo "$out" | grep -Eq '^(.*): ours [0-9.]+ ms, .* [0-9.]+ ms, ratio [0-9.]+|^many clerks'; then
  echo "smoke: $what gave no result line" >&2
  exit 1
fi
