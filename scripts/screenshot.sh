#!/usr/bin/env bash
# Renders the main window with a small Shift-JIS sample document to
# docs/screenshot.png (or the path given), without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
build=build
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target dbcsedit_snapshot

sample="$(mktemp --suffix=.txt)"
trap 'rm -f "$sample"' EXIT
printf '%s\r\n' \
  'Shift-JIS のテキスト' \
  $'\t字下げした行 (TAB)' \
  '日本語と ASCII が混ざった行です' \
  '二行目にまたがる選択' \
  '半角ｶﾀｶﾅ と 全角カタカナ' \
  '' \
  '表示だけでなく、ダメ文字（ソ・表・能）もそのまま扱います。' \
  | iconv -f UTF-8 -t CP932 > "$sample"

mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen DBCSEDIT_CODEPAGE=932 "$build/tests/gui/dbcsedit_snapshot" --screenshot "$out" "$sample"
echo "wrote $out"
