#!/usr/bin/env bash
# End to end with the accessibility bus, as a screen reader meets the editor:
# a private session bus with the AT-SPI bus and registry on it, the real
# program on a private X server under a window manager, and two checks in the
# one start-up. First a CP932 file is opened through the File menu's dialog;
# screen_reader_client.py finds the text object through the registry and
# checks the text at the caret, a caret move by xdotool, and the insert event
# of a typed letter. Then a second file is opened, the caret put at the end of
# the document, and the client asks for the word and the sentence there, as
# moving by word does: the editor must answer and keep answering.
# Qt is told to export its accessibility (QT_LINUX_ACCESSIBILITY_ALWAYS_ON) as
# well as the bus being switched on, which not every Qt version reads in time.
# Exits 77 (skipped) only when a part the test needs is not installed.
# Usage: screen_reader.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/accessibility_bus.sh"
run_accessible_or_skip "$@"

source "$here/lib.sh"

start_x_server
start_window_manager

start_accessibility_bus

# 日本語テキスト, then a line of ASCII, in CP932.
printf '\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\r\nabc\r\n' >"$work/doc.txt"
printf 'one two\r\n' >"$work/words.txt"
start_editor QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8
find_window
x windowactivate --sync "$window"

# Runs the screen reader's client with the arguments given; $1 names the check.
client() {
  timeout -k 5 110 "$python" -B "$here/screen_reader_client.py" "$@" >"$work/client.log" 2>&1 || {
    cat "$work/client.log" >&2
    fail "$1: the screen reader's view of the editor"
  }
  cat "$work/client.log"
}

open_file "$work/doc.txt"
client follow "日本語テキスト"

open_file "$work/words.txt"
x key --delay 50 ctrl+End
client word-at-end

kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended"
echo "PASS: through the registry, the text object read the CP932 document at the caret, followed Right and announced the typed letter; the word and sentence at the end of the text answered"
