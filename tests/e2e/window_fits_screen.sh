#!/usr/bin/env bash
# The window with its window manager's frame stays on a small screen at a
# large scale factor: once openbox has framed it, the frame (title bar
# included) and so the status bar at the window's bottom lie inside the
# screen, in the screen's own pixels.
# Usage: window_fits_screen.sh EDITOR_EXECUTABLE WIDTHxHEIGHT SCALE
set -euo pipefail

editor=$1
screen=$2
scale=$3
source "$(dirname "$0")/lib.sh"

start_x_server "$screen"
start_window_manager
start_editor QT_SCALE_FACTOR="$scale" DBCSEDIT_CODEPAGE=932 LC_ALL=C.UTF-8
find_window
screen_width=${screen%x*}
screen_height=${screen#*x}

# left, right, top, bottom of the frame, once the window manager has set them.
frame_extents() {
  timeout 5 xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ','
}

# Whether the framed window lies inside the screen; says where it is when not.
framed_window_inside() {
  local extents left right top bottom X Y WIDTH HEIGHT
  extents=$(frame_extents)
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  where="client ${WIDTH}x${HEIGHT} at ($X, $Y), frame left $left right $right top $top bottom $bottom"
  ((X - left >= 0 && Y - top >= 0 && X + WIDTH + right <= screen_width && Y + HEIGHT + bottom <= screen_height))
}

framed() { [ -n "$(frame_extents)" ]; }
wait_for 20 framed || fail "the window manager did not frame the window"
where=
if ! wait_for 20 framed_window_inside; then
  framed_window_inside || true
  fail "at QT_SCALE_FACTOR=$scale on $screen the framed window leaves the screen: $where"
fi
echo "PASS: at QT_SCALE_FACTOR=$scale on $screen the framed window, status bar included, is inside the screen ($where)"
