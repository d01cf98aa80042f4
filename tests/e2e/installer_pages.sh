#!/usr/bin/env bash
# Screenshots of every page of the installer and the uninstaller, in every language,
# for a person to look at (texts readable, nothing cut off): each page is reached with Enter,
# as a user goes through them; then the refusals (a folder under Program Files, a folder that
# the ANSI code page cannot spell, an installer run as another account, an elevated one without
# the user's desktop), an upgrade over a hung service: its pages and the offer to end it, a
# repair (the same version again) and a downgrade: its question, then its pages.
# Uses the installer test's Wine folder, on a desktop of its own.
#
#   tests/e2e/installer_pages.sh [OUTPUT FOLDER]     (default build/installer-pages)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_BUILD_DIR:-$root/build/windows}
outdir=${1:-$root/build/installer-pages}
export TAVREL_BUILD_DIR=$build
export TAVREL_WINE_DIR=$build/wine-installer
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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
stage=$build/package/Tavrel-$version-win64
probe_exe=$build/testbin/install_probe.exe
[ -f "$probe_exe" ] || cmake --build "$build" --target install_probe >/dev/null || exit 1
probe() { wine "$probe_exe" "$@" >/dev/null 2>&1; }
# The same installer, but for a progress page that waits to be looked at; a newer one for the
# upgrade; and one for each refusal that this desktop, with one account, cannot bring.
build_setup() {  # OUTPUT VERSION DEFINES...
  local output=$1 ver=$2; shift 2
  makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$ver" -DSTAGE="$stage" -DICON="$root/service/win/idle.ico" \
    -DOUTFILE="$output" -DKEEP_PROGRESS_PAGES "$@" "$root/package/Tavrel.nsi"
}
setup=$outdir/setup-pages.exe
newer=$outdir/setup-newer.exe
other_user=$outdir/setup-other-user.exe
no_shell=$outdir/setup-no-shell.exe
build_setup "$setup" "$version" || exit 1
build_setup "$newer" 1.1.0.0 || exit 1
build_setup "$other_user" "$version" -DPICTURE_REFUSAL=OtherUser || exit 1
build_setup "$no_shell" "$version" -DPICTURE_REFUSAL=ElevatedNoShell || exit 1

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

# A page's name prefix, the locale (Windows' language and code page), the installer's caption, a
# folder name that the code page (1252, 936, 950, 932) cannot spell.
# The table comes on its own descriptor: the programs of the loop read standard input.
while IFS='|' read -r -u 3 tag lang caption unspellable; do
  wine "$build/tools/tavrel_close_service.exe" "$folder" >/dev/null 2>&1
  rm -rf "$(winepath -u "$folder")"
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel' /f >/dev/null 2>&1
  "$root/scripts/wine-desktop" shot "$outdir/blank.png" >/dev/null
  sum=$(md5sum <"$outdir/blank.png")
  LC_ALL=$lang LANG=$lang wine cmd /c "$(winepath -w "$setup") /D=$folder" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-1-folder")
  # The refusals of the folder page, each with the folder typed in, then the folder back.
  probe folder "$caption" 'C:\Program Files\Tavrel'
  enter; sum=$(shot_after_change "$sum" "$tag-1a-refused-program-files")
  enter; sleep 0.5
  probe folder "$caption" "$unspellable"
  enter; sum=$(shot_after_change "$sum" "$tag-1b-refused-code-page")
  enter; sleep 0.5
  probe folder "$caption" "$folder"
  sum=$(shot_after_change "$sum" "$tag-1c-folder-again")
  enter; sum=$(shot_after_change "$sum" "$tag-2-autostart")
  enter; sum=$(shot_after_change "$sum" "$tag-3-progress")
  enter; sum=$(shot_after_change "$sum" "$tag-4-finish")
  enter; wait

  # An upgrade to a newer version over the service, which hangs.
  for _ in $(seq 1 100); do
    [ "$(wine "$probe_exe" services "$folder" 2>/dev/null | tr -d '\r')" = 1 ] && break
    sleep 0.2
  done
  wine "$probe_exe" suspend "$folder" >/dev/null 2>&1
  LC_ALL=$lang LANG=$lang wine "$newer" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-8-upgrade-folder")
  enter; sum=$(shot_after_change "$sum" "$tag-9-upgrade-autostart")
  enter; sum=$(shot_after_change "$sum" "$tag-10-upgrade-progress")
  # The service does not end within its time: the offer to end it.
  sleep 15
  sum=$(shot_after_change "$sum" "$tag-11-upgrade-hung-service")
  enter; sum=$(shot_after_change "$sum" "$tag-12-upgrade-progress-done")
  enter; sum=$(shot_after_change "$sum" "$tag-13-upgrade-finish")
  enter; wait

  # The same version again: a repair.
  LC_ALL=$lang LANG=$lang wine "$newer" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-16-repair-folder")
  enter; sum=$(shot_after_change "$sum" "$tag-17-repair-autostart")
  enter; sum=$(shot_after_change "$sum" "$tag-18-repair-progress")
  enter; sum=$(shot_after_change "$sum" "$tag-19-repair-finish")
  enter; wait

  # An older version over it: the question first, then (Yes) its pages.
  LC_ALL=$lang LANG=$lang wine "$setup" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-20-downgrade-question")
  xdotool key y; sum=$(shot_after_change "$sum" "$tag-21-downgrade-folder")
  enter; sum=$(shot_after_change "$sum" "$tag-22-downgrade-autostart")
  enter; sum=$(shot_after_change "$sum" "$tag-23-downgrade-progress")
  enter; sum=$(shot_after_change "$sum" "$tag-24-downgrade-finish")
  enter; wait

  LC_ALL=$lang LANG=$lang wine "$(winepath -u "$folder")/Uninstall.exe" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-5-uninstall-confirm")
  enter; sum=$(shot_after_change "$sum" "$tag-6-uninstall-schemes-question")
  enter; sum=$(shot_after_change "$sum" "$tag-7-uninstall-done")
  enter; wait
  # The uninstaller runs on as a copy of itself; its entry goes last.
  for _ in $(seq 1 100); do
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel' >/dev/null 2>&1 || break
    sleep 0.2
  done
  sleep 1

  LC_ALL=$lang LANG=$lang wine "$other_user" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-14-refused-other-account")
  enter; wait
  LC_ALL=$lang LANG=$lang wine "$no_shell" >/dev/null 2>&1 &
  sum=$(shot_after_change "$sum" "$tag-15-refused-elevated-without-desktop")
  enter; wait
done 3<<'TABLE'
en|C.UTF-8|Tavrel Setup|C:\Tavrel 测试
zh|zh_CN.UTF-8|Tavrel 安装|C:\Tavrel 한글
tw|zh_TW.UTF-8|Tavrel 安裝|C:\Tavrel 한글
ja|ja_JP.UTF-8|Tavrel セットアップ|C:\Tavrel 한글
TABLE
rm -f "$outdir/blank.png" "$setup" "$newer" "$other_user" "$no_shell"
ls "$outdir"/*.png
