#!/usr/bin/env bash
# Fails when a library uses Qt Widgets: the undefined symbols of its objects against those
# the Widgets library defines. Objects whose name starts with an allowed prefix are passed over.
# With --sources, its source folder must not include a header of the folders named by --above
# (the layers over it), whether or not the include leaves a symbol behind.
# Usage: check-no-widgets.sh [--sources <dir> --above "<folder>..."] <archive> <libQt6Widgets.so>
#        [allowed object prefix...]
set -euo pipefail
sources="" above=""
while [ $# -gt 0 ]; do
  case $1 in
    --sources) sources=$2; shift 2 ;;
    --above) above=$2; shift 2 ;;
    *) break ;;
  esac
done
lib=$1 widgets=$2
shift 2

if [ -n "$sources" ] && [ -n "$above" ]; then
  folders=$(echo "$above" | tr -s ' ' '|')
  includes=$(grep -rnE --include='*.cpp' --include='*.h' \
               "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($folders)/" "$sources" || true)
  if [ -n "$includes" ]; then
    echo "$(basename "$sources")/ must not include headers of ${above// /, }:" >&2
    echo "$includes" | head -n 5 >&2
    exit 1
  fi
fi

skip='^$'
for p in "$@"; do skip="$skip|^$p"; done
bad=$(comm -12 \
  <(nm -D --defined-only --format=posix "$widgets" | awk '{print $1}' | sed 's/@.*//' | sort -u) \
  <(nm -A --undefined-only --format=posix "$lib" 2>/dev/null |
      sed -E 's/^[^[]*\[([^]]*)\]: /\1 /' | grep -Ev "$skip" |
      awk '$3 == "U" {print $2}' | sort -u))
if [ -n "$bad" ]; then
  echo "$(basename "$lib") must not use Qt Widgets; it uses:" >&2
  echo "$bad" | head -n 5 | c++filt >&2
  exit 1
fi
