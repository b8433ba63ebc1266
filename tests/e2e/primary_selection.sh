#!/usr/bin/env bash
# End to end: the text selected with Shift and the arrows is another program's
# primary selection, in Unicode with LF line ends, as the selection is when
# that program asks; with nothing selected the editor offers none. A middle
# click in the window moves the caret and pastes nothing, and a selection made
# or changed after another program took the primary selection takes it back.
# Usage: primary_selection.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
source "$(dirname "$0")/lib.sh"

start_editor_with_keyboard DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8

paste_from_other_program $'日本語\nabc'
document="$(printf '日本語\r\nabc' | iconv -f UTF-8 -t CP932 | as_hex)"
expect_document "$document" "document after the paste"

expect_primary() { expect_selection "$1" "$2" -selection primary -t UTF8_STRING; }
no_primary_owner() { ! timeout 10 xclip -o -selection primary -t UTF8_STRING >/dev/null 2>&1; }

x key --delay 30 ctrl+Home shift+Right shift+Right
expect_primary "$(printf '日本' | as_hex)" "primary selection after Shift+Right twice"
x key --delay 30 shift+ctrl+End
expect_primary "$(printf '日本語\nabc' | as_hex)" "primary selection of the whole text"

# Nothing selected: no text offered.
x key --delay 30 Left
wait_for 20 no_primary_owner || fail "the primary selection was still offered with nothing selected"

# Another program's primary selection is not pasted by a middle click.
printf 'other' | xclip -selection primary -i &
pids+=($!)
wait_for 10 sh -c "xclip -o -selection primary | grep -q other" || fail "xclip did not take the primary selection"
x mousemove --window "$window" 200 100 click 2
expect_document "$document" "document after a middle click"

# A selection made, or changed, after another program took the primary
# selection takes it back.
x key --delay 30 ctrl+End shift+Left
expect_primary "$(printf 'c' | as_hex)" "primary selection taken back by a new selection"
printf 'more' | xclip -selection primary -i &
pids+=($!)
wait_for 10 sh -c "xclip -o -selection primary | grep -q more" || fail "xclip did not take the primary selection"
x key --delay 30 shift+Left
expect_primary "$(printf 'bc' | as_hex)" "primary selection taken back by a wider selection"
echo "PASS: the selection was the primary selection as Unicode with LF line ends, none was offered with nothing selected, a middle click pasted nothing, and a new selection took it back"
