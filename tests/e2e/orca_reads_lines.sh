#!/usr/bin/env bash
# End to end with a real screen reader: Orca, its speech logged instead of
# spoken, on the private AT-SPI bus; then the real program under a window
# manager. A CP932 file is opened; Down, Up and Right are pressed and a letter
# typed, and each must be followed by what Orca says for it: the line moved
# to, whole (its last character too), the character moved over, the letter.
# Every step waits for the log line it expects; only a hang runs out a limit.
# Exits 77 (skipped) when Orca or a part of the AT-SPI bus is not installed.
# Usage: orca_reads_lines.sh EDITOR_EXECUTABLE
set -euo pipefail

editor=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/accessibility_bus.sh"
if [ -z "${DBCSEDIT_TEST_PRIVATE_BUS:-}" ]; then
  command -v orca >/dev/null || skip "orca is not installed"
fi
run_accessible_or_skip "$@"

source "$here/lib.sh"

start_x_server
start_window_manager
start_accessibility_bus

# Orca with its preferences in the work folder and no speech server: what it
# would say is in its debug log as "SPEECH OUTPUT: '...'" lines.
log=$work/orca.log
mkdir -p "$work/orca-prefs"
# Orca runs this file from its preferences folder once it starts: each line
# of the log is written as it is made, so the test can wait for it, and only
# what Orca presents and why is logged, so that Orca answers each key before
# the editor gives up waiting for it (it then moves the caret before Orca
# knows the key, and Orca does not read what it does not know the cause of).
cat >"$work/orca-prefs/orca-customizations.py" <<'PY'
from orca import debug
if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)
    debug.debugLevel = debug.LEVEL_INFO
PY
LC_ALL=C.UTF-8 orca --replace --disable braille --user-prefs "$work/orca-prefs" --debug-file "$log" \
  >"$work/orca.out" 2>&1 &
pids+=($!)

# Whether Orca said the text $1 as one utterance (it may end it with a
# period, as for the line it reads on focus, or a space, as for a key).
said_whole() { grep -qE "SPEECH OUTPUT: '$1[. ]?'" "$log"; }
# Lines Orca has said so far, to be shown when a step fails.
speech() { grep -o "SPEECH OUTPUT: '[^']*'" "$log" | tail -n "${1:-20}" || true; }

# Presses key $1 and waits for Orca to say $2, said after the press.
expect_speech() {
  local key=$1 text=$2 before
  before=$(grep -c "SPEECH OUTPUT" "$log" || true)
  x key --delay 50 "$key"
  said_since() { grep -a "SPEECH OUTPUT" "$log" | tail -n +"$((before + 1))" | grep -aE "SPEECH OUTPUT: '$text[. ]?'" >/dev/null; }
  wait_for 30 said_since || {
    echo "--- Orca said" >&2
    speech >&2
    fail "after $key Orca did not say '$text'"
  }
}

wait_for 60 grep -q "Startup complete" "$log" || {
  cat "$work/orca.out" >&2
  fail "Orca did not start"
}

# As a user does: the editor started while Orca runs, a file opened through
# the dialog, and the keys pressed once Orca has the text as its focus again
# (it may take it from the focus event or from the Return that closed the
# dialog; only the first reads the line, so the test does not ask for it).
# 日本語テキスト, then a line of ASCII, in CP932.
printf '\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\r\nabc def\r\n' >"$work/doc.txt"
start_editor QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8
find_window
x windowactivate --sync "$window"
open_dialog
mark=$(wc -l <"$log")
x type --delay 40 "$work/doc.txt"
x key --delay 50 Return
wait_for 20 keyboard_back || fail "the window did not get the keyboard back"
# The last grep reads to the end (no -q): under pipefail, an early exit would
# fail the pipeline through tail's broken pipe once the log is long enough.
focus_on_text() { tail -n +"$((mark + 1))" "$log" | grep -a "EVENT MANAGER: locusOfFocus: \\[text | Text\\]" >/dev/null; }
wait_for 30 focus_on_text || {
  echo "--- Orca said" >&2
  speech >&2
  tail -n +"$((mark + 1))" "$log" | grep -a "locusOfFocus" | tail -n 5 >&2 || true
  fail "Orca did not take the text as its focus after the dialog"
}

expect_speech Down "abc def"
expect_speech Up "日本語テキスト"
expect_speech Right "本"
expect_speech x "x"
inserted() { grep -q "object:text-changed:insert for \\[text | Text\\].*x)" "$log"; }
wait_for 30 inserted || fail "Orca was not told that the letter was inserted into the text"

kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended"
echo "PASS: Orca read each line whole on Down and Up, the character moved over on Right, and the typed letter"
