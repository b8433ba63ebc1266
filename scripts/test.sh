#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the engine and
# window tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBCSEDIT_GUI=ON -DDBCSEDIT_FUZZ=OFF
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDBCSEDIT_SANITIZE=ON -DDBCSEDIT_BENCH=OFF -DDBCSEDIT_GUI=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs")

# Fuzz targets (clang, libFuzzer): replay the kept corpora, then fuzz each briefly.
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDBCSEDIT_FUZZ=ON -DDBCSEDIT_GUI=OFF -DDBCSEDIT_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest --output-on-failure -L fuzz)
