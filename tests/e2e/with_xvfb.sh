#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private X server that ends with it, and
# the home and XDG folders in a work folder of its own.
# Usage: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
start_x_server
QT_QPA_PLATFORM=xcb "$@"
