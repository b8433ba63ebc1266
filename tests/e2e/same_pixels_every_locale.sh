#!/usr/bin/env bash
# The window draws a document with the same faces, so the same pixels, in
# every locale: renders it under several and compares the images.
# Usage: same_pixels_every_locale.sh SNAPSHOT_EXECUTABLE
set -euo pipefail
snapshot=$1
source "$(dirname "$0")/lib.sh"  # the work folder, and the home within it
printf 'ASCII and \xfe bytes\r\n\x93\xfa\x96\x7b\x8c\xea \x83\x65\x83\x4c\x83\x58\x83\x67\r\n\x80\tTAB\r\n' >"$work/doc.txt"
for page in 932 936 949 950; do
  first=
  for locale in C.UTF-8 ja_JP.UTF-8 ko_KR.UTF-8 zh_CN.UTF-8 zh_TW.UTF-8; do
    out="$work/$page-$locale.png"
    LC_ALL=$locale LANG=$locale DBCSEDIT_CODEPAGE=$page QT_QPA_PLATFORM=offscreen \
      "$snapshot" --screenshot "$out" "$work/doc.txt" 2>/dev/null
    if [ -z "$first" ]; then
      first=$out
    elif ! cmp -s "$first" "$out"; then
      echo "FAIL: code page $page draws differently under $locale than under C.UTF-8" >&2
      exit 1
    fi
  done
done
echo "PASS: every double-byte page draws the same pixels in every locale"
