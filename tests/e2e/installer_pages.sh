#!/usr/bin/env bash
# Screenshots of every page of the installer and the uninstaller, in English and in Chinese,
# for a person to look at (texts readable, nothing cut off): each page is reached with Enter,
# as a user goes through them. Uses the installer test's Wine folder, on a desktop of its own.
#
#   tests/e2e/installer_pages.sh [OUTPUT FOLDER]     (default build/installer-pages)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build/windows}
outdir=${1:-$root/build/installer-pages}
export TAVREL_BUILD_DIR=$build
export TAVREL_WINE_DIR=$build/wine-installer
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p "$outdir"

started=0
cleanup() { if [ "$started" = 1 ]; then "$root/scripts/wine-desktop" stop; fi; }
trap cleanup EXIT
if ! "$root/scripts/wine-desktop" env >/dev/null 2>&1; then
  "$root/scripts/wine-desktop" start || exit 1
  started=1
fi
eval "$("$root/scripts/wine-desktop" env)" || exit 1

out=$("$root/scripts/package") || exit 1
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# The same installer, but for a progress page that waits to be looked at.
setup=$outdir/setup-pages.exe
makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$build/package/Tavrel-$version-win64" \
  -DICON="$root/service/win/idle.ico" -DOUTFILE="$setup" -DKEEP_PROGRESS_PAGES \
  "$root/package/Tavrel.nsi" || exit 1

folder='C:\Tavrel pages'
# The desktop's picture changes when a page has been drawn; a page that never comes ends the
# wait after 20 s.
shot_after_change() {  # NAME
  local before=$1 f=$outdir/$2.png
  for _ in $(seq 1 100); do
    "$root/scripts/wine-desktop" shot "$f" >/dev/null
    [ "$(md5sum <"$f")" != "$before" ] && break
    sleep 0.2
  done
  sleep 0.5  # the page's controls are drawn after its frame
  "$root/scripts/wine-desktop" shot "$f" >/dev/null
  md5sum <"$f"
}
enter() { xdotool key Return; }

for lang in C.UTF-8 zh_CN.UTF-8; do
  tag=en; [ "$lang" = zh_CN.UTF-8 ] && tag=zh
  wine "$build/tools/tavrel_close_service.exe" "$folder" >/dev/null 2>&1
  rm -rf "$(winepath -u "$folder")"
  "$root/scripts/wine-desktop" shot "$outdir/blank.png" >/dev/null
  sum=$(md5sum <"$outdir/blank.png")
  LC_ALL=$lang LANG=$lang wine cmd /c "$(winepath -w "$setup") /D=$folder" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-1-folder")
  enter; sum=$(shot_after_change "$sum" "$tag-2-autostart")
  enter; sum=$(shot_after_change "$sum" "$tag-3-progress")
  enter; sum=$(shot_after_change "$sum" "$tag-4-finish")
  enter; wait
  LC_ALL=$lang LANG=$lang wine "$(winepath -u "$folder")/Uninstall.exe" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-5-uninstall-confirm")
  enter; sum=$(shot_after_change "$sum" "$tag-6-uninstall-schemes-question")
  enter; sum=$(shot_after_change "$sum" "$tag-7-uninstall-done")
  enter; wait
done
rm -f "$outdir/blank.png" "$setup"
ls "$outdir"/*.png
