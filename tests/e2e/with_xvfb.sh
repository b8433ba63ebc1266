#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private X server that ends with it.
# Usage: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the X server did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
DISPLAY=":$(tr -d '\n' <"$work/display")" QT_QPA_PLATFORM=xcb "$@"
