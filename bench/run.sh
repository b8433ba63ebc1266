#!/bin/sh
# Builds the benchmarks (the bench preset: Release, in build-bench/), generates
# their files into bench/corpus/ when missing (the corpus, files of one line
# shape, a sparse file), and runs them: the engine benchmark (no toolkit), the
# window benchmark (the real Qt window, offscreen), the find benchmark and the
# benchmark of edits on long lines made every way (its files are its own).
#
#   bench/run.sh [engine|window|find|longline] [extra arguments for gen_corpus, e.g. --size BYTES]
#
# Without a part named all four run, the engine first. The extra arguments
# make a custom corpus in place of the 1 GiB one. WINDOW_BENCH_ARGS passes
# options to the window benchmark (e.g. "--part keys --keys 10000"),
# LONGLINE_BENCH_ARGS to the long-line benchmark (e.g. "--quick").
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
corpus_dir="$root/bench/corpus"

parts="engine window find longline"
case "${1:-}" in
  engine | window | find | longline) parts=$1; shift ;;
esac

mkdir -p "$corpus_dir"
build="$root/build-bench"
(cd "$root" && cmake --preset bench >/dev/null)
if [ "$#" -gt 0 ]; then
  corpus="$corpus_dir/corpus-custom.txt"
  rm -f "$corpus"
else
  corpus="$corpus_dir/corpus-1g.txt"
fi

# Generates $2 with gen_corpus of build dir $1 and the remaining arguments.
generate() {
  gen="$1/bench/gen_corpus"
  out=$2
  shift 2
  if [ ! -f "$out" ]; then
    echo "generating $(basename "$out") ..." >&2
    "$gen" "$@" "$out"
  fi
}

for part in $parts; do
  case $part in
    engine)
      (cd "$root" && cmake --build --preset bench -j 2 --target gen_corpus engine_bench >/dev/null)
      generate "$build" "$corpus" "$@"
      # Files of one line shape, and texts that end early (never committed).
      for shape in lf cr crlf onebyte; do
        generate "$build" "$corpus_dir/shape-$shape.txt" --shape "$shape"
      done
      generate "$build" "$corpus_dir/zeros-1g.txt" --shape zeros
      generate "$build" "$corpus_dir/sparse-6g.txt" --sparse
      "$build/bench/engine_bench" "$corpus" --shapes "$corpus_dir"
      ;;
    window)
      (cd "$root" && cmake --build --preset bench -j 2 --target gen_corpus window_bench >/dev/null)
      generate "$build" "$corpus" "$@"
      long="$corpus_dir/long-line.txt"
      short="$corpus_dir/long-line-short.txt"
      generate "$build" "$long" --long-line
      generate "$build" "$short" --short-lines "$long"
      # shellcheck disable=SC2086 # options are split on purpose
      QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" ${WINDOW_BENCH_ARGS:-} "$long" "$short" "$corpus"
      ;;
    find)
      (cd "$root" && cmake --build --preset bench -j 2 --target gen_corpus find_bench >/dev/null)
      generate "$build" "$corpus" "$@"
      "$build/bench/find_bench" "$corpus"
      ;;
    longline)
      (cd "$root" && cmake --build --preset bench -j 2 --target long_line_edit_bench >/dev/null)
      # shellcheck disable=SC2086 # options are split on purpose
      QT_QPA_PLATFORM=offscreen "$build/bench/long_line_edit_bench" ${LONGLINE_BENCH_ARGS:-}
      ;;
  esac
done
