#!/usr/bin/env bash
# The installer of scripts/package, run as users run it, on a Wine desktop and prefix of the
# test's own: a refused folder; a silent install without start at sign-in into a chosen folder
# and its removal; a silent install of an older build, the user's own schemes, and an upgrade
# over its running service while another program holds the old library; a silent uninstall
# while a program holds the library. Arguments: source folder, windows build folder.
set -uo pipefail
root=$1
build=$2
export TAVREL_BUILD_DIR=$build
export TAVREL_WINE_DIR=$build/wine-installer
# Wine would also turn the Start menu shortcuts into menu entries of the Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
status=0
fail() { echo "FAIL: $*"; status=1; }

started=0
holder_pid=
tmp=$(mktemp -d /tmp/tavrel-installer-XXXXXX)
cleanup() {
  if [ -n "$holder_pid" ]; then kill "$holder_pid" 2>/dev/null; fi
  if [ "$started" = 1 ]; then "$root/scripts/wine-desktop" stop; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
if ! "$root/scripts/wine-desktop" env >/dev/null 2>&1; then
  "$root/scripts/wine-desktop" start || exit 1
  started=1
fi
eval "$("$root/scripts/wine-desktop" env)" || exit 1

out=$("$root/scripts/package") || { echo "FAIL: scripts/package failed"; exit 1; }
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=$(sed -n 2p <<<"$out")
[ "$setup" = "$root/build/Tavrel-$version-setup.exe" ] || { echo "FAIL: installer named '$setup'"; exit 1; }
new=$tmp/new
cp -r "$build/package/Tavrel-$version-win64" "$new"

# An older build: the same files but for a library of other bytes (a PE file ignores what
# follows its sections), made as scripts/package makes the installer.
old=$tmp/old
cp -r "$new" "$old"
printf 'an older build' >>"$old/TavrelLib.dll"
old_setup=$tmp/Tavrel-0.9.0.0-setup.exe
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.9.0.0 -DSTAGE="$old" -DICON="$root/service/win/idle.ico" \
  -DOUTFILE="$old_setup" "$root/package/Tavrel.nsi" || { echo "FAIL: makensis"; exit 1; }

probe_exe=$build/testbin/install_probe.exe
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
wpath() { winepath -w "$1" 2>/dev/null; }
upath() { winepath -u "$1" 2>/dev/null; }
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
runonce_key='Software\Microsoft\Windows\CurrentVersion\RunOnce'
value() { probe values "$1" | sed -n "s/^$2=//p"; }
has_value() { probe values "$1" | grep -q "^$2="; }
programs=(TavrelLib.dll TavrelService.exe TavrelSetup.exe TavrelScheme.exe)

localappdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
menu="$(upath "$appdata")/Microsoft/Windows/Start Menu/Programs/Tavrel"
default_w="$localappdata\\Programs\\Tavrel"
default_u=$(upath "$default_w")
chosen_w='C:\Tavrel test\Tools'
chosen_u=$(upath "$chosen_w")
refused_w='C:\Program Files\Tavrel'
refused_u=$(upath "$refused_w")

# The prefix outlives a run: what an earlier run left must not pass for this one's work.
for d in "$default_w" "$chosen_w"; do
  wine "$build/tools/tavrel_close_service.exe" "$d" >/dev/null 2>&1
done
wine reg delete "HKCU\\$uninstall_key" /f >/dev/null 2>&1
wine reg delete "HKCU\\$run_key" /v Tavrel /f >/dev/null 2>&1
wine reg delete "HKCU\\$runonce_key" /v "Tavrel cleanup" /f >/dev/null 2>&1
rm -rf "$default_u" "$chosen_u" "$refused_u" "$menu" "$(upath 'C:\Tavrel test')"

wait_services() {  # FOLDER COUNT: until COUNT services run from FOLDER
  for _ in $(seq 1 150); do
    [ "$(probe services "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
# /D= must stand unquoted at the end of the command line, spaces and all: cmd passes its line
# on as it is, where wine would quote an argument with a space.
run_setup() {  # SETUP ARGUMENTS...
  local exe; exe=$(wpath "$1"); shift
  wine cmd /c "$exe $*" >/dev/null 2>&1 </dev/null
}

expect_installed() {  # STAGE FOLDER(windows) AUTOSTART VERSION FRESH
  local stage=$1 w=$2 autostart=$3 ver=$4 fresh=$5 u f
  u=$(upath "$w")
  for f in "${programs[@]}" ReadMe.txt; do
    cmp -s "$stage/$f" "$u/$f" || fail "$w\\$f is not the installer's $f"
  done
  [ -s "$u/Uninstall.exe" ] || fail "no Uninstall.exe in $w"
  if [ "$fresh" = 1 ]; then
    cmp -s "$stage/Schemes/Notepad.kbs" "$u/Schemes/Notepad.kbs" || fail "no example scheme in $w"
  fi
  local run; run=$(value "$run_key" Tavrel)
  if [ "$autostart" = 1 ]; then
    [ "$run" = "\"$w\\TavrelService.exe\"" ] || fail "Run value '$run'"
  else
    has_value "$run_key" Tavrel && fail "a Run value with /AUTOSTART=0: '$run'"
  fi
  local entry; entry=$(probe values "$uninstall_key")
  local want
  for want in "DisplayName=Tavrel" "DisplayVersion=$ver" "Publisher=The Tavrel developers" \
    "DisplayIcon=$w\\TavrelService.exe,0" "InstallLocation=$w" \
    "UninstallString=\"$w\\Uninstall.exe\"" "QuietUninstallString=\"$w\\Uninstall.exe\" /S" \
    "NoModify=1" "NoRepair=1"; do
    grep -qxF -- "$want" <<<"$entry" || fail "uninstall entry lacks $want"
  done
  local size; size=$(sed -n 's/^EstimatedSize=//p' <<<"$entry")
  local programs_kb; programs_kb=$(( $(cat "${programs[@]/#/$u/}" | wc -c) / 1024 ))
  [ "${size:-0}" -ge "$programs_kb" ] || fail "EstimatedSize '$size' below the programs' $programs_kb KB"
  local targets; targets=$(for l in "$menu"/*.lnk; do probe link "$(wpath "$l")"; done | LC_ALL=C sort)
  local expected; expected=$(printf '%s\n' "$w\\TavrelService.exe" "$w\\TavrelSetup.exe" | LC_ALL=C sort)
  [ "${targets,,}" = "${expected,,}" ] || { fail "Start menu shortcuts start:"; echo "$targets"; }
  wait_services "$w" 1 || fail "services running from $w: $(probe services "$w"), not 1"
  # The service that runs there is the installed one: it rebuilt the index beside itself.
  for _ in $(seq 1 100); do [ -s "$u/Schemes/Schemes.lst" ] && break; sleep 0.2; done
  [ -s "$u/Schemes/Schemes.lst" ] || fail "no index in $w\\Schemes"
}

# The uninstaller runs as a copy of itself from the temporary folder and answers at once: its
# end shows by the uninstall entry, which it removes last.
run_uninstall() {  # FOLDER(windows)
  wine "$(upath "$1")/Uninstall.exe" /S >/dev/null 2>&1 </dev/null
  for _ in $(seq 1 300); do
    probe values "$uninstall_key" >/dev/null || return 0
    sleep 0.2
  done
  fail "the uninstaller left its entry"
}

expect_removed() {  # FOLDER(windows)
  local w=$1 u f
  u=$(upath "$w")
  for f in "${programs[@]}" ReadMe.txt Uninstall.exe; do
    [ -e "$u/$f" ] && fail "$w\\$f is still there"
  done
  has_value "$run_key" Tavrel && fail "the Run value is still there"
  probe values "$uninstall_key" >/dev/null && fail "the uninstall entry is still there"
  [ -e "$menu" ] && fail "the Start menu folder is still there"
  [ "$(probe services "$w")" = 0 ] || fail "a service still runs from $w"
}

# The first two pages of the installer, run interactively in a locale: their texts, one a line
# (a folder without the backslash that the folder field may end with).
pages() {  # LOCALE CAPTION FOLDER-PAGE-TEXT AUTOSTART-PAGE-TEXT
  LC_ALL=$1 LANG=$1 wine "$setup" >/dev/null 2>&1 </dev/null &
  local pid=$!
  { probe page "$2" "$3"; probe next "$2"; probe page "$2" "$4"; } | sed 's/\\$//'
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
}

echo "--- the pages follow the user interface's language"
while IFS='|' read -r locale caption folder_page box; do
  texts=$(pages "$locale" "$caption" "$folder_page" "$box")
  for want in "$folder_page" "$default_w" "[x] $box"; do
    grep -qxF -- "$want" <<<"$texts" || { fail "$locale: the pages lack '$want':"; echo "$texts"; }
  done
done <<'TABLE'
C.UTF-8|Tavrel Setup|Choose Install Location|Start Tavrel when I sign in
zh_CN.UTF-8|Tavrel 安装|选择安装位置|登录时启动 Tavrel
TABLE

echo "--- a folder under Program Files is refused"
run_setup "$setup" /S "/D=$refused_w" && fail "the installer accepted $refused_w"
[ -e "$refused_u" ] && fail "$refused_w was made"
probe values "$uninstall_key" >/dev/null && fail "an uninstall entry after the refusal"
has_value "$run_key" Tavrel && fail "a Run value after the refusal"

echo "--- /S /AUTOSTART=0 /D= a folder of the user's, then removed"
run_setup "$setup" /S /AUTOSTART=0 "/D=$chosen_w" || fail "silent install into $chosen_w failed"
expect_installed "$new" "$chosen_w" 0 "$version" 1
[ -e "$default_u" ] && fail "/D= ignored: $default_w was made"
# Run again, the installer offers the installed folder and the choice made then.
texts=$(pages C.UTF-8 "Tavrel Setup" "Choose Install Location" "Start Tavrel when I sign in")
for want in "$chosen_w" "[ ] Start Tavrel when I sign in"; do
  grep -qxF -- "$want" <<<"$texts" || { fail "the upgrade's pages lack '$want':"; echo "$texts"; }
done
run_uninstall "$chosen_w"
expect_removed "$chosen_w"
cmp -s "$new/Schemes/Notepad.kbs" "$chosen_u/Schemes/Notepad.kbs" || fail "the silent uninstall did not keep the schemes"

echo "--- /S of an older build into the default folder"
run_setup "$old_setup" /S || fail "silent install of the older build failed"
expect_installed "$old" "$default_w" 1 0.9.0.0 1

# The user's own schemes: one new, and the example changed.
printf 'application "C:\\Tools\\mine.exe"\nCtrl+Q = Alt+F4 "Close"\n' >"$tmp/mine.txt"
printf 'application "%%WINDIR%%\\system32\\notepad.exe"\nF3 = Ctrl+End "Go to the end"\n' >"$tmp/notepad.txt"
wine "$default_u/TavrelScheme.exe" import "$(wpath "$tmp/mine.txt")" -o "$default_w\\Schemes\\Mine.kbs" >/dev/null 2>&1
wine "$default_u/TavrelScheme.exe" import "$(wpath "$tmp/notepad.txt")" -o "$default_w\\Schemes\\Notepad.kbs" --force >/dev/null 2>&1
cp "$default_u/Schemes/Mine.kbs" "$default_u/Schemes/Notepad.kbs" "$tmp/" ||
  fail "the user's schemes were not written"
cmp -s "$tmp/Notepad.kbs" "$new/Schemes/Notepad.kbs" && fail "the user's Notepad.kbs is the example"

hold() {  # hold|lock FILE: until the holder is killed
  wine "$probe_exe" "$1" "$2" >"$tmp/held" 2>&1 &
  holder_pid=$!
  for _ in $(seq 1 100); do grep -q held "$tmp/held" && break; sleep 0.1; done
  grep -q held "$tmp/held" || fail "$2 could not be held: $(cat "$tmp/held")"
}
release() {
  kill "$holder_pid" 2>/dev/null; wait "$holder_pid" 2>/dev/null
  holder_pid=
}

echo "--- an upgrade that cannot move the old library aside fails, and changes nothing"
hold lock "$default_w\\TavrelLib.dll"
run_setup "$setup" /S && fail "the upgrade reported success with the old library in place"
cmp -s "$old/TavrelLib.dll" "$default_u/TavrelLib.dll" || fail "the failed upgrade lost the library"
compgen -G "$default_u/TavrelLib.dll.*" >/dev/null && fail "the failed upgrade left copies: $(ls "$default_u")"
[ "$(value "$uninstall_key" DisplayVersion)" = 0.9.0.0 ] || fail "the failed upgrade changed the entry"
wait_services "$default_w" 1 || fail "the service did not come back after the failed upgrade"
release

echo "--- upgrade over the running service, the old library held by another program"
hold hold "$default_w\\TavrelLib.dll"
run_setup "$setup" /S || fail "the upgrade failed"
expect_installed "$new" "$default_w" 1 "$version" 0
for f in Mine.kbs Notepad.kbs; do
  cmp -s "$tmp/$f" "$default_u/Schemes/$f" || fail "the upgrade changed the user's $f"
done
aside=("$default_u"/TavrelLib.dll.*.old)
if [ ${#aside[@]} != 1 ] || ! cmp -s "${aside[0]}" "$old/TavrelLib.dll"; then
  fail "the held old library is not the one copy set aside: ${aside[*]}"
fi
# The old service ended, so its program was replaced outright.
compgen -G "$default_u/TavrelService.exe.*.old" >/dev/null && fail "the old service's program was only set aside"

echo "--- the set-aside library goes when the service starts after its holder has ended"
release
wine "$build/tools/tavrel_close_service.exe" "$default_w" >/dev/null 2>&1
wait_services "$default_w" 0 || fail "the service did not end when asked"
wine "$default_u/TavrelService.exe" >/dev/null 2>&1 </dev/null &
wait_services "$default_w" 1 || fail "the installed service did not start again"
compgen -G "$default_u/TavrelLib.dll.*.old" >/dev/null && fail "the service start left the set-aside library"

echo "--- silent uninstall while a program holds the library"
hold hold "$default_w\\TavrelLib.dll"
run_uninstall "$default_w"
expect_removed "$default_w"
for f in Mine.kbs Notepad.kbs; do
  cmp -s "$tmp/$f" "$default_u/Schemes/$f" || fail "the uninstall did not keep the user's $f"
done
cleanup_cmd=$(value "$runonce_key" "Tavrel cleanup")
if compgen -G "$default_u/TavrelLib.dll.*.old" >/dev/null; then
  [[ "$cleanup_cmd" == *"$default_w"* ]] || fail "held copies left without a cleanup at sign-in"
fi
release

exit "$status"
