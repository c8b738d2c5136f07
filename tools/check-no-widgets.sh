#!/usr/bin/env bash
# Fails when a library uses Qt Widgets: the undefined symbols of its objects against those
# the Widgets library defines. Objects whose name starts with an allowed prefix are passed over.
# Usage: check-no-widgets.sh <archive> <libQt6Widgets.so> [allowed object prefix...]
set -euo pipefail
lib=$1 widgets=$2
shift 2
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
