#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the engine and
# window tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (optimised a little, -O1, so they run at a usable speed), then the fuzz
# targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# The tests get a home, caches and a runtime folder of their own, removed
# afterwards: nothing they or the libraries under them write reaches the
# user's own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
export XDG_DATA_HOME=$scratch/home/.local/share XDG_STATE_HOME=$scratch/home/.local/state
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Runs preset $1's tests (build folder $2). When the test that drives Orca is
# the only one that failed, it runs once more on its own: Orca itself now and
# then keeps the window frame as its focus after a dialog closes on a busy
# machine. Any other failure fails the run.
run_tests() {
  ctest --preset "$1" -j "$jobs" && return 0
  local failed="$2/Testing/Temporary/LastTestsFailed.log"
  [ -f "$failed" ] && [ "$(grep -vc ':desktop\.orca_reads_lines$' "$failed")" = 0 ] || return 1
  echo "Only the Orca test failed; running it once more." >&2
  ctest --preset "$1" -R '^desktop\.orca_reads_lines$'
}

# Each build is a preset of CMakePresets.json (warnings are errors in all).
cmake --preset default
cmake --build --preset default -j "$jobs"
run_tests default build

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
run_tests sanitize build-asan

# Fuzz targets (clang, libFuzzer): replay the kept corpora, then fuzz each briefly.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
