#!/usr/bin/env bash
# Fuzzes the loader, the command stream and failing commands for longer than CI does.
#   bash fuzz/run.sh [SECONDS_PER_TARGET]   (default 3600)
# All targets run at once, at low priority. Findings land in fuzz/artifacts/;
# the grown corpora in fuzz/grown/ (neither is kept in the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-3600}
bash scripts/setup.sh
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p fuzz/artifacts
pids=()
for t in fuzz_loader fuzz_commands fuzz_failures; do
  mkdir -p "fuzz/grown/$t"
  nice -n 10 "build-fuzz/fuzz/$t" -max_total_time="$secs" -timeout=120 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$t-" -dict=fuzz/dbcs.dict \
    "fuzz/grown/$t" "fuzz/corpus/$t" >"fuzz/artifacts/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for t in fuzz_loader fuzz_commands fuzz_failures; do
  echo "== $t"; grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|ERROR|Done' "fuzz/artifacts/$t.log" || true
done
exit $status
