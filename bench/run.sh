#!/bin/sh
# Builds the benchmarks (Release, build-bench/), generates the corpus into
# bench/corpus/ when it is missing, and runs the engine benchmark on it.
#   bench/run.sh [extra arguments for gen_corpus, e.g. --size BYTES]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
corpus_dir="$root/bench/corpus"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBCSEDIT_GUI=OFF >/dev/null
ninja -C "$build" -j2 gen_corpus engine_bench >/dev/null

mkdir -p "$corpus_dir"
if [ "$#" -gt 0 ]; then
  corpus="$corpus_dir/corpus-custom.txt"
  rm -f "$corpus"
else
  corpus="$corpus_dir/corpus-1g.txt"
fi
if [ ! -f "$corpus" ]; then
  echo "generating $(basename "$corpus") ..." >&2
  "$build/bench/gen_corpus" "$@" "$corpus"
fi
exec "$build/bench/engine_bench" "$corpus"
