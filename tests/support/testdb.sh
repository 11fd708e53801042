#!/usr/bin/env bash
# The test run's server: QV_TESTDB_DIR, when set, moves it to another folder
# (the harness uses that to run a nested test run beside the outer one).
# Its account may use the test schemas (TestDb names them t_...) and no other.
export QV_DB_SCHEMAS=${QV_DB_SCHEMAS:-t_%}
exec "$(dirname "$0")/../../scripts/db-server.sh" "$1" "${QV_TESTDB_DIR:-$2}" "${@:3}"
