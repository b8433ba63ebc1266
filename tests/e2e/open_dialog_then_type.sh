#!/usr/bin/env bash
# End to end under a window manager: File > Open by Ctrl+O, a path typed into
# the real dialog (its completion list opens on the way), Enter; then the very
# next keys must edit the document, not a leftover pop-up. Checked through the
# clipboard as the exact bytes.
# Usage: open_dialog_then_type.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
source "$(dirname "$0")/lib.sh"

start_x_server
HOME=$work openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"

printf 'first\r\nsecond\r\n' >"$work/alpha.txt"
printf 'other\r\n' >"$work/alpine.txt"
DBCSEDIT_CODEPAGE=932 QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 HOME=$work "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!
pids+=($editor_pid)
window=
for _ in $(seq 30); do
  kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended before its window appeared"
  window=$(timeout 2 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1) || true
  [ -n "$window" ] && break
done
[ -n "$window" ] || fail "no window named Form1 appeared"
x() { timeout 20 xdotool "$@" || fail "xdotool $*"; }
x windowactivate --sync "$window"

x key --delay 50 ctrl+o
dialog_up() { [ "$(xdotool getactivewindow)" != "$window" ]; }
wait_for 20 dialog_up || fail "the open dialog did not take the keyboard"
sleep 0.5
x type --delay 40 "$work/alp"
sleep 0.5  # the completion list opens
x type --delay 40 "ha.txt"
x key --delay 50 Return
back() { [ "$(xdotool getactivewindow)" = "$window" ]; }
wait_for 20 back || fail "the window did not get the keyboard back"
x type --delay 40 "xyz"
x key --delay 50 ctrl+Home shift+ctrl+End ctrl+c

expected=$(printf 'xyzfirst\r\nsecond' | as_hex)
actual=
got() {
  kill -0 "$editor_pid" 2>/dev/null || fail "the editor is no longer running"
  actual=$(timeout 10 xclip -o -selection clipboard -t application/x-dbcsedit-cp932 | as_hex)
  [ "$actual" = "$expected" ]
}
wait_for 20 got || fail "document after opening and typing:
  expected $expected
  actual   $actual"
echo "PASS: a path typed into the real open dialog opened the file, and the next keys edited it"
