#!/usr/bin/env bash
# Renders the main window with a small Shift-JIS sample document to
# docs/screenshot.png (or the path given), and the Open dialog at scale 1 and
# 2 to docs/open-dialog.png and docs/open-dialog@2x.png, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
build=build
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target dbcsedit_snapshot

sample="$(mktemp --suffix=.txt)"
work="$(mktemp -d)"
trap 'rm -f "$sample"; rm -rf "$work"' EXIT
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

# The dialog on a sample folder (a subfolder, text files, a name in Shift-JIS
# bytes) under a home of its own with the user's folders and a bookmark, so
# the places are the same on any machine but for its mounted volumes.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME/Desktop" "$HOME/Documents" "$HOME/Downloads" "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
samples="$HOME/Documents/samples"
mkdir -p "$samples/logs" "$samples/old"
printf 'first line\r\n' >"$samples/readme.txt"
printf '%s\r\n' '日本語のテキスト' | iconv -f UTF-8 -t CP932 >"$samples/$(printf '日本語' | iconv -f UTF-8 -t CP932).txt"
head -c 48213 /dev/zero | tr '\0' 'x' >"$samples/server.log"
head -c 1200 /dev/zero | tr '\0' 'y' >"$samples/notes.md"
head -c 5000 /dev/zero >"$samples/image.bin"
touch -d '2026-03-01 09:30' "$samples"/* "$samples/logs" "$samples/old"
printf 'file://%s/logs Logs\n' "$samples" >"$XDG_CONFIG_HOME/gtk-3.0/bookmarks"

mkdir -p docs
for scale in 1 2; do
  out=docs/open-dialog.png
  [ "$scale" = 1 ] || out="docs/open-dialog@${scale}x.png"
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale DBCSEDIT_CODEPAGE=932 \
    "$build/tests/gui/dbcsedit_snapshot" --dialog "$out" "$samples/readme.txt"
  echo "wrote $out"
done
