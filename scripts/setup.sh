#!/usr/bin/env bash
# Installs what the build, the tests and the program need (Debian 12), then
# configures and builds incrementally into build/. Safe to run again.
#   setup.sh              builds every target (tests and benchmarks included)
#   setup.sh TARGET...    builds only those targets and what they need
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The package list lives in one file that the set-up and its test both read.
mapfile -t packages < <(sed -e 's/#.*//' "$root/scripts/packages.txt" | tr -s '[:space:]' '\n' | sed '/^$/d')

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# AUTOMOC can miss a Q_OBJECT in a header that arrived by a merge or checkout
# with an older time stamp; when the set of headers changes, its output is
# made anew.
headers=$(cd "$root" && find src tests -name '*.h' -printf '%p %T@\n' | sort | md5sum | cut -c1-32)
if [ "$(cat "$build/.headers" 2>/dev/null)" != "$headers" ]; then
  find "$build" -maxdepth 4 -type d -name '*_autogen' -prune -exec rm -rf {} + 2>/dev/null || true
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
echo "$headers" > "$build/.headers"
