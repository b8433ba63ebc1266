# Sourced by the end-to-end scripts that meet the editor as a screen reader
# does. Before lib.sh: run_accessible_or_skip checks what the AT-SPI bus needs
# (exit 77, skipped, when a part is not installed) and runs the script again
# on a private session bus. After lib.sh, on that bus: start_accessibility_bus
# starts the AT-SPI bus and registry and switches them on, as a desktop does
# when a screen reader runs; open_file opens a file through the editor's dialog.
launcher=/usr/libexec/at-spi2-core/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/libexec/at-spi-bus-launcher
# The system's Python, which the distribution's D-Bus bindings are built for.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || echo python3)

skip() {
  echo "SKIP: $*"
  exit 77
}

# Usage: run_accessible_or_skip "$@" (the script's own arguments).
run_accessible_or_skip() {
  [ -z "${DBCSEDIT_TEST_PRIVATE_BUS:-}" ] || return 0
  for tool in dbus-run-session dbus-send openbox "$python"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -x "$launcher" ] || skip "the AT-SPI bus launcher (at-spi2-core) is not installed"
  timeout 20 "$python" -B -c 'import dbus, dbus.mainloop.glib; from gi.repository import GLib' 2>/dev/null ||
    skip "python3-dbus and python3-gi are not installed"
  # Only the accessibility bus started below answers on the bus.
  source "$(dirname "$0")/private_bus.sh"
  run_on_private_bus "$@"
}

a11y_bus_up() {
  timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    grep -q 'string "'
}

start_accessibility_bus() {
  "$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
  pids+=($!)
  wait_for 30 a11y_bus_up || fail "the AT-SPI bus did not start: $(tail -20 "$work/at-spi.log")"
  timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
    fail "the AT-SPI bus could not be switched on"
}

# Opens the file $1 through the File menu's dialog, by keyboard.
open_file() {
  open_dialog
  x type --delay 40 "$1"
  x key --delay 50 Return
  wait_for 20 keyboard_back || fail "the window did not get the keyboard back"
}
