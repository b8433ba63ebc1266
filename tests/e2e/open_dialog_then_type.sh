#!/usr/bin/env bash
# End to end under a window manager: File > Open by Ctrl+O, a path typed into
# the real dialog (its completion list opens on the way), Enter; then the very
# next keys must edit the document, not a leftover pop-up. Checked through the
# clipboard as the exact bytes.
# Usage: open_dialog_then_type.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/editor.log" ] && { echo "--- editor output" >&2; cat "$work/editor.log" >&2; }
  exit 1
}
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
as_hex() { od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "the X server did not start"
export DISPLAY=":$(tr -d '\n' <"$work/display")"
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
