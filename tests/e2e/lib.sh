# Shared by the end-to-end scripts: a work folder, processes ended on exit,
# failure with the editor's output, waiting, hex dumps, a private X server.
work=$(mktemp -d)
# Every program the script starts keeps its settings, caches and state in the
# work folder, never in the real home.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PYTHONDONTWRITEBYTECODE=1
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
  if [ -s "$work/editor.log" ]; then
    echo "--- editor output" >&2
    cat "$work/editor.log" >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

as_hex() { od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# A private X server on the first free display number, its screen WxH
# (1280x1024 unless given); exports DISPLAY.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "the X server did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

# Starts the editor on the real window system, whatever the caller chose for
# offscreen tests, with the environment given ("VAR=value ..."), its output in
# editor.log; sets editor_pid.
start_editor() {
  env QT_QPA_PLATFORM=xcb "$@" "$editor" >"$work/editor.log" 2>&1 &
  editor_pid=$!
  pids+=($editor_pid)
}

# Waits up to a minute for the editor's mapped window; sets window. On
# failure it says which windows the X server had.
find_window() {
  window=
  for _ in $(seq 30); do
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended before its window appeared"
    window=$(timeout 2 xdotool search --sync --onlyvisible --name '^Form1$' 2>>"$work/xdotool.log" | head -n1) || true
    [ -n "$window" ] && return 0
  done
  echo "--- windows of the X server" >&2
  timeout 5 xwininfo -root -tree >&2 || true
  for w in $(timeout 5 xdotool search --name '^Form1$' 2>/dev/null); do
    timeout 5 xwininfo -id "$w" -stats | grep -E 'Map State|Override' >&2 || true
    timeout 5 xprop -id "$w" WM_STATE _NET_WM_STATE WM_HINTS >&2 || true
  done
  [ ! -s "$work/openbox.log" ] || { echo "--- window manager" >&2; cat "$work/openbox.log" >&2; }
  echo "--- xdotool" >&2
  sort "$work/xdotool.log" | uniq -c >&2 || true
  fail "no window named Form1 appeared within a minute"
}

# A private X server with the editor on it (environment as for start_editor),
# its window found and given the keyboard.
start_editor_with_keyboard() {
  start_x_server
  start_editor "$@"
  find_window
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the window"
}

# xdotool with a time limit; a failure ends the test.
x() { timeout 20 xdotool "$@" || fail "xdotool $*"; }

# The keyboard: the window that has it, the editor's open dialog.
active_window() { timeout 5 xdotool getactivewindow; }
# Another window than the editor's is active, and has the X input focus.
dialog_has_keyboard() {
  local active focus
  active=$(active_window) && [ "$active" != "$window" ] &&
    focus=$(timeout 5 xdotool getwindowfocus) && [ "$focus" = "$active" ]
}
keyboard_back() { [ "$(active_window)" = "$window" ]; }
open_dialog() {
  x key --delay 50 ctrl+o
  wait_for 20 dialog_has_keyboard || fail "the open dialog did not take the keyboard"
}

# The editor's windows on screen: its main window, dialogs, pop-ups.
editor_windows_shown() { timeout 5 xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | wc -l; }
# Whether more than $1 of them are on screen.
editor_shows_more_than() { (($(editor_windows_shown) > $1)); }

# A window manager on the X server, as on a desktop. It is ready once it has
# put a window of its own on screen: a window mapped while it is still
# starting can be left unmapped for good.
start_window_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 20 window_manager_announced || fail "the window manager did not start"
  wait_for 30 window_manager_shows_a_window || fail "the window manager put no window on screen"
}

# (xprop succeeds whether or not the root window has the property.)
window_manager_announced() {
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

window_manager_shows_a_window() {
  local probe shown=1
  xmessage -title dbcsedit-wm-probe probe &
  probe=$!
  wait_for 3 timeout 2 xdotool search --onlyvisible --name '^dbcsedit-wm-probe$' && shown=0
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  return "$shown"
}

# Waits for the editor's copy of its whole document, as bytes, to be the hex
# given; Ctrl+Home, Shift+Ctrl+End and Ctrl+C are pressed again on every try,
# so text still on its way into the document is waited for as well. The bytes
# are read in the editor's own format for code page $codepage (932 if unset).
expect_document() {
  local expected=$1 what=$2 actual= deadline=$((SECONDS + 20))
  while :; do
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor is no longer running"
    x key --delay 30 ctrl+Home shift+ctrl+End ctrl+c
    actual=$(timeout 10 xclip -o -selection clipboard -t "application/x-dbcsedit-cp${codepage:-932}" 2>/dev/null | as_hex)
    [ "$actual" = "$expected" ] && return 0
    ((SECONDS < deadline)) || fail "$what:
  expected $expected
  actual   $actual
  which in CP932 reads: $(printf "$(sed -E 's/([0-9a-f]{2}) ?/\\x\1/g' <<<"$actual")" | iconv -f CP932 -t UTF-8 2>&1)"
    sleep 0.2
  done
}

clipboard_holds() {
  [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null | as_hex)" = "$(printf '%s' "$1" | as_hex)" ]
}

# Another program puts the UTF-8 text $1 on the clipboard and it is pasted
# with Ctrl+V.
paste_from_other_program() {
  printf '%s' "$1" | xclip -selection clipboard -i &
  pids+=($!)
  wait_for 10 clipboard_holds "$1" || fail "xclip did not take the clipboard"
  x key --delay 30 ctrl+v
}

# Waits for what `xclip -o` with the arguments after $1 and $2 prints to be
# the hex $1; $2 says what it is.
expect_selection() {
  local expected=$1 what=$2 actual= deadline=$((SECONDS + 20))
  shift 2
  until [ "$actual" = "$expected" ]; do
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor is no longer running"
    ((SECONDS < deadline)) || fail "$what:
  expected $expected
  actual   $actual"
    sleep 0.1
    actual=$(timeout 10 xclip -o "$@" 2>/dev/null | as_hex) || true
  done
}
