#!/usr/bin/env bash
# Renders a sample text of each code page, at 1x and at a scale factor of 2,
# to docs/codepages/cp<page>.png and cp<page>@2x.png, without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/codepages
build=build
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target dbcsedit_snapshot

declare -A samples=(
  [932]='日本語のテキスト|半角ｶﾀｶﾅ と 全角カタカナ'
  [936]='简体中文的文本|汉字与 ASCII 混排'
  [949]='한국어 텍스트입니다|한글과 ASCII 혼용'
  [950]='繁體中文的文字|漢字與 ASCII 混排'
  [1250]='Příliš žluťoučký kůň|Zażółć gęślą jaźń'
  [1251]='Съешь же ещё этих|мягких французских булок'
  [1252]='“Déjà vu” – naïve café|Straße, Mühle — Œuvre'
  [1253]='Ξεσκεπάζω την ψυχοφθόρα|βδελυγμία'
  [1254]='Pijamalı hasta yağız|şoföre çabucak güvendi'
  [1255]='דג סקרן שט בים|מאוכזב ולפתע מצא חברה'
  [1256]='صف خلق خود كمثل الشمس|إذ بزغت يحظى الضجيع'
  [1257]='Įlinkdama fechtuotojo|Glāžšķūņa rūķīši'
  [1258]='Tiếng Việt có dấu|Chữ Quốc ngữ'
  [874]='เป็นมนุษย์สุดประเสริฐ|เลิศคุณค่า'
)

mkdir -p "$out"
sample="$(mktemp --suffix=.txt)"
trap 'rm -f "$sample"' EXIT
for page in "${!samples[@]}"; do
  IFS='|' read -r first second <<<"${samples[$page]}"
  # The same ASCII ruler above and below, so the columns can be compared.
  printf '%s\r\n' '0123456789012345678901234' "$first" "$second" '' 'ASCII: abcdefghij 0123456789' \
    | iconv -f UTF-8 -t "CP$page" > "$sample"
  for scale in 1 2; do
    name="cp$page"
    [ "$scale" = 2 ] && name="cp$page@2x"
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale DBCSEDIT_CODEPAGE=$page \
      "$build/tests/gui/dbcsedit_snapshot" --screenshot "$out/$name.png" "$sample"
  done
done
echo "wrote $out"
