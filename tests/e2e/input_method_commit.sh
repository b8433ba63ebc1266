#!/usr/bin/env bash
# End to end with a real input method: fcitx5 with Anthy, on a private session
# bus and with a home of its own, under a window manager. The editor runs in
# code page 932 with the input method's Qt module; the input method is
# switched on for its window, "nihongo" is typed (composed as にほんご),
# converted with Space and committed with Return. The document, copied by the
# editor, must then be exactly 日本語 in CP932 (93 FA 96 7B 8C EA): no pre-edit
# left, no key leaked as a letter or a line break. Anthy's first conversion of
# "nihongo" from a fresh home is 日本語; its learning is kept in that home, so
# every run starts from the same dictionary state.
# Exits 77 (skipped) only when a part the test needs is not installed.
# Usage: input_method_commit.sh EDITOR_EXECUTABLE QT_PLUGIN_FOLDER
set -euo pipefail

editor=$1
qt_plugins=$2

skip() {
  echo "SKIP: $*"
  exit 77
}

if [ -z "${DBCSEDIT_TEST_PRIVATE_BUS:-}" ]; then
  for tool in fcitx5 fcitx5-remote dbus-run-session dbus-send openbox; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  fcitx_share=$(dirname "$(dirname "$(command -v fcitx5)")")/share/fcitx5
  [ -e "$fcitx_share/addon/anthy.conf" ] || skip "the Anthy input method for fcitx5 is not installed"
  [ -e "$qt_plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so" ] ||
    skip "the fcitx5 module for Qt 6 is not installed"

  # Only the input method started below answers on the bus.
  source "$(dirname "$0")/private_bus.sh"
  run_on_private_bus "$@"
fi

source "$(dirname "$0")/lib.sh"

start_x_server
start_window_manager

# The input method's own home: its settings and Anthy's learning start empty.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=anthy

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=anthy
Layout=

[GroupOrder]
0=Default
PROFILE

# Only what the test uses: no clipboard manager, no XIM or other frontends.
fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,keyboard,anthy,classicui >"$work/fcitx5.log" 2>&1 &
pids+=($!)
fcitx_up() {
  timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 | grep -q 'boolean true'
}
wait_for 30 fcitx_up || fail "fcitx5 did not start: $(tail -20 "$work/fcitx5.log")"

start_editor DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8 QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
find_window
x windowactivate --sync "$window"

# Switched on for the focused window: fcitx5 then reports it active (2) with Anthy.
im_on() {
  timeout 5 fcitx5-remote -o
  [ "$(timeout 5 fcitx5-remote)" = 2 ] && [ "$(timeout 5 fcitx5-remote -n)" = anthy ]
}
wait_for 30 im_on ||
  fail "the input method could not be switched on in the editor's window (fcitx5 state $(timeout 5 fcitx5-remote || true), input method $(timeout 5 fcitx5-remote -n || true)): the window takes no input method text"

x type --delay 80 nihongo
x key --delay 150 space
x key --delay 150 Return
# Off again, so that the keys that select and copy go straight to the editor.
wait_for 10 sh -c 'timeout 5 fcitx5-remote -c && [ "$(timeout 5 fcitx5-remote)" = 1 ]' ||
  fail "the input method could not be switched off"

expect_document "93 fa 96 7b 8c ea" "document after composing, converting and committing 日本語"
echo "PASS: fcitx5 with Anthy composed, converted and committed 日本語, which the document holds as CP932 93 FA 96 7B 8C EA"
