#!/usr/bin/env bash
# End to end: the find bar on the real window. A line holding 表, whose trail
# byte reads as '\', is pasted in; Ctrl+F, "\b" typed into the bar, Enter,
# then Escape, Shift+End and Ctrl+C must copy from the real "\b" on, not from
# the trail byte, and the next key must go to the document. Then Ctrl+G and a
# line number move the caret there. Checked through the clipboard as the
# exact bytes.
# Usage: find_then_copy.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
source "$(dirname "$0")/lib.sh"

start_editor_with_keyboard DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8

# The document, pasted from another program: 表b x\b foo, then a second line.
paste_from_other_program $'表b x\\b foo\nnext'
line1=$(printf '\x95\x5cb x\\b foo' | as_hex)
expect_document "$line1 0d 0a $(printf 'next' | as_hex)" "document after the paste"

# The clipboard's bytes in the editor's own format, once they are $1.
expect_copy() { expect_selection "$1" "$2" -selection clipboard -t application/x-dbcsedit-cp932; }

x key --delay 30 ctrl+Home ctrl+f
x type --delay 40 '\b'
x key --delay 30 Return Escape shift+End ctrl+c
expect_copy "$(printf '\\b foo' | as_hex)" "copy of the match to the line's end"

# The keys are the text's again: Z goes after the copied text, which Ctrl+C
# left unselected.
x type --delay 40 'Z'
expect_document "$line1 $(printf 'Z\r\nnext' | as_hex)" "document after typing once the bar closed"

# Ctrl+G 2 Enter: column 1 of line 2.
x key --delay 30 ctrl+End ctrl+g
x type --delay 40 '2'
x key --delay 30 Return
x type --delay 40 'Y'
expect_document "$line1 $(printf 'Z\r\nYnext' | as_hex)" "document after going to line 2 and typing"
echo "PASS: Find selected the whole-character match, Escape, Shift+End and Ctrl+C copied it to the line's end, and after Ctrl+G the keys edited the document"
