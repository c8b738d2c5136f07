#!/usr/bin/env bash
# Pictures of the splash window, the version dialog and the main window (on a sample log of
# three boards and 5,000 messages), and a receive from the local sample board (its progress
# window with the board's page, the main window after it) under a virtual X display.
#   tools/screenshots.sh [OUTPUT-FOLDER]   (default /tmp/quillet-shots; build first)
# With trayer installed (apt-get install trayer) the display has a tray, so the program's
# tray icon is there too.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$top/build}
out=${1:-/tmp/quillet-shots}
mkdir -p "$out"
runtime=$(mktemp -d /tmp/quillet-runtime-XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# Runs a program on a display of its own, with a tray when trayer is there.
shot() {
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c 'if command -v trayer >/dev/null; then
               trayer --edge top --align right --widthtype pixel --width 100 --height 24 &>/dev/null &
               sleep 1
             fi
             "$@"' shot "$@"
}
shot "$build/tests/programs/dialog_shots" "$out"
shot "$build/tests/programs/mainwindow_shot" "$out"
shot "$build/tests/programs/receive_shot" "$out" "$top/tools/sample-board/sample_board.py"
ls -l "$out"/splash.png "$out"/startup.png "$out"/about.png "$out"/mainwindow.png "$out"/mainwindow-boards.png \
  "$out"/receive-progress.png "$out"/receive-done.png "$out"/receive-after.png
