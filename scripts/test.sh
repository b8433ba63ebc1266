#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the engine and
# window tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# Each build is a preset of CMakePresets.json (warnings are errors in all).
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# Fuzz targets (clang, libFuzzer): replay the kept corpora, then fuzz each briefly.
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz
