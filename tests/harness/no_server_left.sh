#!/usr/bin/env bash
set -u
build=$1
tmp=$(mktemp -d /tmp/qv-nested-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export QV_TESTDB_DIR="$tmp/db" QV_FORCE_FAIL=1
ctest --test-dir "$build" -R '^harness\.ForcedFailure\.' --output-log "$tmp/nested.log" >/dev/null 2>&1
rc=$?
if [ "$rc" = 0 ]; then
  echo "the nested run with a failing test reported success"; exit 1
fi
if ! grep -q 'db.start' "$tmp/nested.log"; then
  echo "the nested run did not start its own server"; cat "$tmp/nested.log"; exit 1
fi
if pgrep -f -- "$tmp/db" >/dev/null; then
  echo "a server of the failed run is still running:"; pgrep -a -f -- "$tmp/db"
  pkill -9 -f -- "$tmp/db"; exit 1
fi
echo "failed run stopped its server"
