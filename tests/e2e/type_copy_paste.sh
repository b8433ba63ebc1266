#!/usr/bin/env bash
# End to end: starts the editor on a private X server, types into it, pastes
# double-byte characters that another program put on the clipboard, selects
# all, copies, and reads the copy back from outside the program. (Typing a
# character outside the X keymap is left out: xdotool maps it to a spare key
# only for a moment, and a busy client may read the keymap after it is gone.)
# Usage: type_copy_paste.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
source "$(dirname "$0")/lib.sh"

start_x_server

start_editor DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8
find_window
timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window"

# ASCII with a TAB (the window keeps Tab for itself), a Backspace, Enter.
x type --delay 30 "abc"
x key --delay 30 Tab
x type --delay 30 "dxy"
x key --delay 30 BackSpace Return
x type --delay 30 "second line"
x key --delay 30 Return

# Another program owns the clipboard with UTF-8 text; Ctrl+V pastes it as CP932.
printf '%s' '日本' | xclip -selection clipboard -i &
pids+=($!)
wait_for 10 sh -c "xclip -o -selection clipboard | grep -q '日本'" ||
  fail "xclip did not take the clipboard"
x key --delay 30 ctrl+v

# Select everything and copy it.
x key --delay 30 ctrl+Home shift+ctrl+End ctrl+c

# Other programs get the text with LF line ends; the exact bytes keep CR LF.
check_copy() {  # target, expected bytes
  local target=$1 expected actual= deadline=$((SECONDS + 20))
  expected=$(printf "$2" | as_hex)
  until [ "$actual" = "$expected" ]; do
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor is no longer running"
    ((SECONDS < deadline)) || fail "clipboard as $target after select all and copy:
  expected $expected
  actual   $actual"
    sleep 0.1
    actual=$(timeout 10 xclip -o -selection clipboard -t "$target" 2>/dev/null | as_hex)
  done
}
check_copy UTF8_STRING 'abc\tdx\nsecond line\n日本'
check_copy application/x-dbcsedit-cp932 'abc\tdx\r\nsecond line\r\n\x93\xfa\x96\x7b'
echo "PASS: typed ASCII, Tab, Backspace, Enter and pasted double-byte characters came back through the clipboard, LF as text and CR LF as bytes"
