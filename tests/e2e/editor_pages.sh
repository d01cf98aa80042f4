#!/usr/bin/env bash
# Screenshots of every dialog and message box of the scheme editor, and the service's About box
# and tray menu, in every language, each on a Windows of its own language, and the Japanese ones
# once more on an English Windows, where the boxes are the programs' own (their buttons speak
# Japanese), for a person to look at (texts readable, nothing cut off). The editor_pages helper
# opens each one and holds it until its shot is taken. A desktop of its own.
#
#   tests/e2e/editor_pages.sh [OUTPUT FOLDER]     (default build/editor-pages)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build/windows}
outdir=${1:-$root/build/editor-pages}
export TAVREL_WINE_DIR=$build/wine-pages
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

cmake --build "$build" --target editor_pages TavrelSetup TavrelService TavrelLib >/dev/null || exit 1

started=0
work=$(mktemp -d)
cleanup() {
  if [ "$started" = 1 ]; then "$root/scripts/wine-desktop" stop; fi
  rm -rf "$work"
}
trap cleanup EXIT
if ! "$root/scripts/wine-desktop" env >/dev/null 2>&1; then
  "$root/scripts/wine-desktop" start || exit 1
  started=1
fi
eval "$("$root/scripts/wine-desktop" env)" || exit 1

status=0
# A page's name prefix, the language (/lang:), the locale (Windows' language and code page).
for run in "en en-US C.UTF-8" "zh zh-CN zh_CN.UTF-8" "tw zh-TW zh_TW.UTF-8" "ja ja-JP ja_JP.UTF-8" \
  "ja-on-en ja-JP C.UTF-8"; do
  read -r tag lang locale <<<"$run"
  folder=$work/$tag
  signals=$work/$tag-signals
  mkdir -p "$folder" "$signals"
  cp "$build"/dist/TavrelSetup.exe "$build"/dist/TavrelService.exe "$build"/dist/TavrelLib.dll "$folder"/
  LC_ALL=$locale wine "$build/testbin/editor_pages.exe" "$(winepath -w "$folder")" "$lang" \
    "$(winepath -w "$signals")" &
  helper=$!
  # Each page: the helper's signal, the shot, the signal taken away.
  while kill -0 "$helper" 2>/dev/null; do
    for ready in "$signals"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      "$root/scripts/wine-desktop" shot "$outdir/$tag-$name.png" >/dev/null
      rm -f "$ready"
    done
    sleep 0.1
  done
  wait "$helper" || status=1
done
ls "$outdir"/*.png
exit "$status"
