#!/usr/bin/env bash
# Set-up, build and run or test Quillet on a Debian machine.
#   tools/build.sh run    install what is missing, build, start the program
#   tools/build.sh test   install what is missing, build, run every test
# A rerun only builds what changed.
set -euo pipefail

mode=${1:-test}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$top/build}

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev liblhasa-dev
          libgtest-dev xvfb xauth fonts-vlgothic jlha-utils curl python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y "${missing[@]}" ||
    { $sudo apt-get update && $sudo apt-get install -y "${missing[@]}"; }
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build"

case "$mode" in
  run)
    exec "$build/app/quillet"
    ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    runtime=$(mktemp -d /tmp/quillet-runtime-XXXXXX)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    trap 'rm -rf "$runtime"' EXIT
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
