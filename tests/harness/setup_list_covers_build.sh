#!/usr/bin/env bash
# Fails when the configured build found, or a built program links, a Debian
# package that the set-up list does not bring in by hard dependencies alone.
# A machine that already has such a package (pulled in once as a
# recommendation, or installed by hand) builds fine, while a fresh machine,
# where scripts/setup.sh installs without recommends, does not.
#
#   setup_list_covers_build.sh <package list> <build folder>
set -euo pipefail
list=$1
build=$2
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "no CMakeCache.txt in $build: configure first" >&2; exit 2; }

mapfile -t listed < <(sed -e 's/#.*//' "$list" | tr -s '[:space:]' '\n' | sed '/^$/d')
[ ${#listed[@]} -gt 0 ] || { echo "the package list $list is empty" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Files whose owning package the build needs: the configuration file of each
# CMake package folder the configure step used, and every shared library the
# built programs link.
: > "$work/files"
grep -E '^[A-Za-z0-9_]+_DIR:PATH=/usr/' "$cache" | sed 's/^[^=]*=//' | sort -u |
while read -r dir; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  lower=$(echo "$name" | tr '[:upper:]' '[:lower:]')
  for f in "$dir/${name}Config.cmake" "$dir/${lower}-config.cmake"; do
    [ -f "$f" ] && { echo "$f"; continue 2; }
  done
  find "$dir" -maxdepth 1 \( -name '*Config.cmake' -o -name '*-config.cmake' \) -print -quit
done >> "$work/files"

find "$build/src" "$build/tests" "$build/bench" -type f -executable \
  ! -name '*.sh' ! -name '*.so*' ! -path '*/CMakeFiles/*' 2>/dev/null |
while read -r exe; do
  head -c 4 "$exe" | grep -q 'ELF' || continue
  ldd "$exe" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
done | sort -u >> "$work/files"

# The owner of each file, asked of dpkg in one call. A merged /usr means a
# library may be known to dpkg under /lib or /usr/lib, or only under the path
# its link resolves to, so each file is asked under each of those names.
sort -u "$work/files" | sed '/^$/d' > "$work/asked"
while read -r f; do
  printf '%s\t%s\n' "$f" "$f" "$f" "$(readlink -f "$f")" "$f" "${f#/usr}" "$f" "/usr$f"
done < "$work/asked" | awk -F'\t' '!seen[$2]++' > "$work/names"
cut -f2 "$work/names" | xargs -r dpkg -S 2>/dev/null | grep -v '^diversion' |
  sed 's/^\(.*\): \(\/.*\)$/\2\t\1/' > "$work/byname" || true
# file -> owners, the first name of the file that dpkg knows
awk -F'\t' 'NR == FNR { owner[$1] = $2; next } ($2 in owner) && !done[$1]++ { print $1 "\t" owner[$2] }' \
  "$work/byname" "$work/names" > "$work/owned"
cut -f1 "$work/owned" | sort -u | comm -23 "$work/asked" - | sed 's/^/no package owns /' > "$work/unowned"
# One line for each owning package: "package file".
awk -F'\t' '{ n = split($2, p, ", "); for (i = 1; i <= n; i++) { sub(/:.*/, "", p[i]); print p[i] " " $1 } }' \
  "$work/owned" > "$work/needed"

# What the list brings in: the list itself and everything it needs by the
# relations that apt follows without recommends. Packages the base system
# always has (essential or of priority required) count as present.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${listed[@]}" 2>/dev/null |
  grep -vE '^ ' | sed 's/:.*//; s/[<>]//g' | sort -u > "$work/closure"
printf '%s\n' "${listed[@]}" >> "$work/closure"
dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' 2>/dev/null |
  awk '$2 == "yes" || $3 == "required" { print $1 }' >> "$work/closure"
sort -u -o "$work/closure" "$work/closure"

missing=$(sort -u "$work/needed" | awk 'NR == FNR { have[$1] = 1; next } !($1 in have)' "$work/closure" - |
  awk '{ by[$1] = by[$1] (by[$1] ? ", " : "") $2 } END { for (p in by) print p " (for " by[p] ")" }' | sort)

status=0
if [ -n "$missing" ]; then
  echo "Packages the build uses that the set-up list ($list) does not install:"
  echo "$missing" | sed 's/^/  /'
  status=1
fi
if [ -s "$work/unowned" ]; then
  echo "Files the build uses that no Debian package owns:"
  sed 's/^/  /' "$work/unowned"
  status=1
fi
[ $status -eq 0 ] && echo "Every package the build uses comes from the set-up list ($(wc -l < "$work/needed") files checked)."
exit $status
