#!/usr/bin/env bash
# End to end under a window manager, by keyboard only: File > Open by Ctrl+O,
# a path typed into the real dialog (its completion list opens on the way),
# Enter; then the very next keys must edit the document, not a leftover
# pop-up. Then a folder typed into the dialog (once the dialog offers its
# names), Enter, Shift+Tab to its list, End and Enter open a file whose name
# is in Shift-JIS bytes; and Escape closes the dialog with the keyboard back in
# the text. Checked through the clipboard as the exact bytes.
# Usage: open_dialog_then_type.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
source "$(dirname "$0")/lib.sh"

start_x_server
start_window_manager

printf 'first\r\nsecond\r\n' >"$work/alpha.txt"
printf 'other\r\n' >"$work/alpine.txt"
mkdir "$work/names"
printf 'sjis name\r\n' >"$work/names/"$'\x93\xfa\x96\x7b.txt'
printf 'ascii name\r\n' >"$work/names/abc.txt"
start_editor DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8
find_window
x windowactivate --sync "$window"

open_dialog
shown=$(editor_windows_shown)
x type --delay 40 "$work/alp"
wait_for 20 editor_shows_more_than "$shown" || fail "the completion list did not open"
x type --delay 40 "ha.txt"
x key --delay 50 Return
wait_for 20 keyboard_back || fail "the window did not get the keyboard back"
x type --delay 40 "xyz"
expect_document "$(printf 'xyzfirst\r\nsecond' | as_hex)" "document after opening and typing"

# The completion list offers abc.txt once the dialog has read the folder,
# which its file list then shows too; the Shift-JIS name sorts last there.
open_dialog
shown=$(editor_windows_shown)
x type --delay 40 "$work/names/a"
wait_for 20 editor_shows_more_than "$shown" || fail "the folder's names were not offered"
x key --delay 50 BackSpace Return
x key --delay 100 shift+Tab End Return
wait_for 20 keyboard_back || fail "choosing the file in the list did not close the dialog"
expect_document "$(printf 'sjis name' | as_hex)" "document after choosing a Shift-JIS name in the list"

open_dialog
x key --delay 50 Escape
wait_for 20 keyboard_back || fail "Escape did not close the dialog"
x key --delay 50 ctrl+Home
x type --delay 40 "k"
expect_document "$(printf 'ksjis name' | as_hex)" "document after cancelling the dialog and typing"
echo "PASS: a typed path and a Shift-JIS name chosen in the list opened through the real dialog; after it, and after Escape, the keys edited the document"
