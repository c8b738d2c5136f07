#!/usr/bin/env bash
# Set-up, build and run or test Quillet on a Debian machine.
#   tools/build.sh run    install what is missing, build, start the program
#   tools/build.sh test   install what is missing, build, run every test
#   tools/build.sh asan   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#                         (its own build folder, build-asan)
#   tools/build.sh package  build the Debian package build/quillet_<version>_<arch>.deb and
#                         check it with lintian
# A rerun only builds what changed.
set -euo pipefail

mode=${1:-test}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$top/build}
[ "$mode" = asan ] && build=${QUILLET_ASAN_BUILD_DIR:-$top/build-asan}

# qt6-translations-l10n: Qt's own texts in Japanese; xdg-utils opens help, links and the
# posting pages; openbox and libxtst6: the tests of what a window manager decides (focus);
# qt6-wayland: a native Wayland window; desktop-file-utils and appstream: the install tests
# check the menu entry and the metadata with them.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libsqlite3-dev
          liblhasa-dev libgtest-dev xvfb xauth openbox libxtst6 fonts-vlgothic jlha-utils curl
          python3 sqlite3 xdg-utils qt6-wayland desktop-file-utils appstream)
# The package's library dependencies come from dpkg-shlibdeps (dpkg-dev, which reads the
# binary's type with file); lintian checks the package.
[ "$mode" = package ] && packages+=(dpkg-dev file lintian)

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
  extra=()
  if [ "$mode" = asan ]; then
    san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    extra=(-DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san"
           -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
  fi
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
fi
if [ "$mode" = run ]; then
  cmake --build "$build" --target quillet
elif [ "$mode" = package ]; then
  cmake --build "$build" --target quillet readme packaging_docs
else
  cmake --build "$build"
fi

case "$mode" in
  run)
    exec "$build/app/quillet"
    ;;
  test|asan)
    export QT_QPA_PLATFORM=offscreen
    # Qt keeps some allocations to the end of the process: leaks are not what this run looks for.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
    runtime=$(mktemp -d /tmp/quillet-runtime-XXXXXX)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    trap 'rm -rf "$runtime"' EXIT
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  package)
    cpack --config "$build/CPackConfig.cmake"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    deb="$build/quillet_${version}_$(dpkg --print-architecture).deb"
    echo "Checking $deb with lintian"
    lintian --fail-on error,warning "$deb"
    echo "Install it with: sudo apt install $deb"
    ;;
  *)
    echo "usage: $0 run|test|asan|package" >&2
    exit 2
    ;;
esac
