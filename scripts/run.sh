#!/usr/bin/env bash
# Sets up, builds and starts the editor. It needs a display: a desktop session,
# or a virtual one (xvfb-run -a bash scripts/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target dbcsedit
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
dbcsedit is built (build/src/app/dbcsedit), but it is a windowed
program and needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.
Start it from a desktop session, or give it a virtual X server:

    xvfb-run -a bash scripts/run.sh
MSG
  exit 1
fi
exec build/src/app/dbcsedit
