#!/usr/bin/env bash
# End to end with a real input method: fcitx5 with Anthy, on a private session
# bus and with a home of its own, under a window manager. The editor runs in
# code page 932 with the input method's Qt module; the input method is
# switched on for its window, "nihongo" is typed (composed as にほんご),
# converted with Space, moved to the candidate 日本語 and committed with
# Return. The document, copied by the editor, must then be exactly 日本語 in
# CP932 (93 FA 96 7B 8C EA): no pre-edit left, no key leaked as a letter or a
# line break.
# Anthy keeps what it learns in the home of the password database, not in
# $HOME, so the input method runs with nss_wrapper giving it the test's home:
# it reads and writes nothing outside the test's folder, whatever conversions
# the real user's home has learned. The candidate is found by its text in the
# list Anthy gives from that home, not taken as the first.
# Exits 77 (skipped) only when a part the test needs is not installed.
# Usage: input_method_commit.sh EDITOR_EXECUTABLE QT_PLUGIN_FOLDER
set -euo pipefail

editor=$1
qt_plugins=$2

skip() {
  echo "SKIP: $*"
  exit 77
}

nss_wrapper_library() {
  local lib
  for lib in /usr/lib/*/libnss_wrapper.so /usr/lib/libnss_wrapper.so /usr/lib64/libnss_wrapper.so; do
    [ -e "$lib" ] && { echo "$lib"; return; }
  done
}

if [ -z "${DBCSEDIT_TEST_PRIVATE_BUS:-}" ]; then
  for tool in fcitx5 fcitx5-remote dbus-run-session dbus-send openbox; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  fcitx_share=$(dirname "$(dirname "$(command -v fcitx5)")")/share/fcitx5
  [ -e "$fcitx_share/addon/anthy.conf" ] || skip "the Anthy input method for fcitx5 is not installed"
  [ -e "$qt_plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so" ] ||
    skip "the fcitx5 module for Qt 6 is not installed"
  [ -n "$(nss_wrapper_library)" ] || skip "nss_wrapper (libnss-wrapper) is not installed"
  [ -x /usr/bin/python3 ] || skip "python3 is not installed"

  # Only the input method started below answers on the bus.
  source "$(dirname "$0")/private_bus.sh"
  run_on_private_bus "$@"
fi

source "$(dirname "$0")/lib.sh"

start_x_server
start_window_manager

# The input method's own home: its settings and Anthy's learning start empty.
mkdir -p "$XDG_CONFIG_HOME/fcitx5"
# The same home in the password database, where Anthy looks it up.
printf '%s:x:%s:%s:test:%s:/bin/sh\n' "$(id -un)" "$(id -u)" "$(id -g)" "$HOME" >"$work/passwd"
printf '%s:x:%s:\n' "$(id -gn)" "$(id -g)" >"$work/group"
private_home=(LD_PRELOAD="$(nss_wrapper_library)" NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group")
[ "$(env "${private_home[@]}" getent passwd "$(id -u)" | cut -d: -f6)" = "$HOME" ] ||
  fail "nss_wrapper did not give the input method the test's home"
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
env "${private_home[@]}" fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,keyboard,anthy,classicui \
  >"$work/fcitx5.log" 2>&1 &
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

# Where 日本語 stands among Anthy's candidates for にほんご, read from the
# engine with the same home: Space converts to the first candidate and each
# further Space moves to the next.
candidate=$(env "${private_home[@]}" /usr/bin/python3 -B - 日本語 にほんご <<'PY' 2>"$work/candidates.log"
import ctypes, sys
want, reading = sys.argv[1], sys.argv[2]
anthy = ctypes.CDLL("libanthy.so.1")
anthy.anthy_create_context.restype = ctypes.c_void_p
if anthy.anthy_init() != 0:
    sys.exit("Anthy did not start")
context = ctypes.c_void_p(anthy.anthy_create_context())
anthy.anthy_context_set_encoding(context, 2)  # UTF-8
anthy.anthy_set_string(context, reading.encode())
stat = (ctypes.c_int * 2)()  # segments; candidates and length of one segment
anthy.anthy_get_stat(context, stat)
if stat[0] != 1:
    sys.exit("%s converts as %d segments, not one" % (reading, stat[0]))
anthy.anthy_get_segment_stat(context, 0, stat)
text = ctypes.create_string_buffer(256)
found = []
for i in range(stat[0]):
    anthy.anthy_get_segment(context, 0, i, text, len(text))
    found.append(text.value.decode())
anthy.anthy_release_context(context)
anthy.anthy_quit()
if want not in found:
    sys.exit("%s is not among the candidates %s" % (want, found))
print(found.index(want))
PY
) || fail "the candidates of にほんご: $(cat "$work/candidates.log")"
[ -d "$HOME/.anthy" ] || fail "Anthy keeps its state somewhere other than the test's home"

x type --delay 80 nihongo
for _ in $(seq 0 "$candidate"); do x key --delay 150 space; done
x key --delay 150 Return
# Off again, so that the keys that select and copy go straight to the editor.
wait_for 10 sh -c 'timeout 5 fcitx5-remote -c && [ "$(timeout 5 fcitx5-remote)" = 1 ]' ||
  fail "the input method could not be switched off"

expect_document "93 fa 96 7b 8c ea" "document after composing, converting and committing 日本語"
echo "PASS: fcitx5 with Anthy composed, converted and committed 日本語, which the document holds as CP932 93 FA 96 7B 8C EA"
