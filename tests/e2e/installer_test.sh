#!/usr/bin/env bash
# The installer of scripts/package, run as users run it, on a Wine desktop and prefix of the
# test's own: the package signed with a throwaway certificate, and its winget and Scoop
# manifests; refused folders; a silent install without start at sign-in into a chosen folder
# (by the winget manifest's switches), a repair of it by hand, and its removal; a silent
# install of an older build, the user's own schemes, upgrades that fail at each program and
# change nothing, and an upgrade over its hung service while another program holds the old
# library and the editor runs; the older build over the newer one (refused silent, asked by
# hand, allowed with /DOWNGRADE=1) and upgrades by hand; a silent uninstall while a program
# holds the library. Arguments: source folder, windows build folder.
set -uo pipefail
root=$1
build=$2
export TAVREL_BUILD_DIR=$build
export TAVREL_WINE_DIR=$build/wine-installer
# Wine would also turn the Start menu shortcuts into menu entries of the Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
status=0
fail() { echo "FAIL: $*"; status=1; }

started=0
holder_pid=
editor_pid=
page_pid=
tmp=$(mktemp -d /tmp/tavrel-installer-XXXXXX)
cleanup() {
  if [ -n "$holder_pid" ]; then kill "$holder_pid" 2>/dev/null; fi
  if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null; fi
  if [ -n "$page_pid" ]; then kill "$page_pid" 2>/dev/null; fi
  if [ "$started" = 1 ]; then "$root/scripts/wine-desktop" stop; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
if ! "$root/scripts/wine-desktop" env >/dev/null 2>&1; then
  "$root/scripts/wine-desktop" start || exit 1
  started=1
fi
eval "$("$root/scripts/wine-desktop" env)" || exit 1

version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
version4=$version
while [ "$(tr -cd . <<<"$version4" | wc -c)" -lt 3 ]; do version4=$version4.0; done
programs=(TavrelLib.dll TavrelService.exe TavrelSetup.exe TavrelScheme.exe)

echo "--- without a certificate the package is unsigned, and says so once"
said=$("$root/scripts/package" 2>&1 >/dev/null) || { echo "FAIL: scripts/package failed: $said"; exit 1; }
[ "$(grep -c 'not signed' <<<"$said")" = 1 ] || fail "scripts/package told of no signature other than once: $said"
osslsigncode verify -in "$root/build/Tavrel-$version-setup.exe" >/dev/null 2>&1 &&
  fail "the unsigned installer carries a signature"

echo "--- with one, the four programs and the installer are signed (the uninstaller below)"
password='throwaway "pass" word'
make_certificate() {  # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/$1.key" -out "$tmp/$1.pem" -days 2 \
    -subj "/CN=Tavrel $1" -addext extendedKeyUsage=codeSigning >/dev/null 2>&1 &&
    openssl pkcs12 -export -in "$tmp/$1.pem" -inkey "$tmp/$1.key" -out "$tmp/$1.pfx" \
      -passout "pass:$password" >/dev/null 2>&1
}
make_certificate signer && make_certificate stranger || { echo "FAIL: openssl made no certificate"; exit 1; }
signed() { osslsigncode verify -CAfile "$tmp/signer.pem" -in "$1" >/dev/null 2>&1; }
out=$(TAVREL_SIGN_PFX=$tmp/signer.pfx TAVREL_SIGN_PASSWORD=$password "$root/scripts/package") ||
  { echo "FAIL: scripts/package failed with a certificate"; exit 1; }
archive=$(sed -n 1p <<<"$out")
setup=$(sed -n 2p <<<"$out")
winget=$(sed -n 3p <<<"$out")
scoop=$(sed -n 4p <<<"$out")
[ "$setup" = "$root/build/Tavrel-$version-setup.exe" ] || { echo "FAIL: installer named '$setup'"; exit 1; }
mkdir "$tmp/unzipped" && unzip -q "$archive" -d "$tmp/unzipped" || fail "cannot unpack $archive"
for f in "${programs[@]}"; do signed "$tmp/unzipped/$f" || fail "$f in the zip is not signed"; done
signed "$setup" || fail "the installer is not signed"
# The check is one of this certificate's signature, not of any.
osslsigncode verify -CAfile "$tmp/stranger.pem" -in "$setup" >/dev/null 2>&1 &&
  fail "the installer's signature verifies against a certificate that did not make it"
[ -e "$build/package/sign.pass" ] && fail "the certificate's password was left in a file"

echo "--- with a key in a token (PKCS#11, a SoftHSM token here), the same; the PIN on no command line"
hsm=$tmp/hsm
mkdir -p "$hsm/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$hsm/tokens" >"$hsm/softhsm2.conf"
export SOFTHSM2_CONF=$hsm/softhsm2.conf
pin='27 throwaway PIN 83'
# (The throwaway token's own making takes its PINs on softhsm2-util's command line.)
{ softhsm2-util --init-token --free --label tavrel --pin "$pin" --so-pin "so $pin" &&
  softhsm2-util --import "$tmp/signer.key" --token tavrel --label signer --id 01 --pin "$pin"; } >/dev/null ||
  { echo "FAIL: no SoftHSM token"; exit 1; }
said=$(TAVREL_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so TAVREL_SIGN_CERT=$tmp/signer.pem \
  TAVREL_SIGN_PKCS11_KEY='pkcs11:token=tavrel;object=signer' TAVREL_SIGN_PIN=$pin "$root/scripts/package" 2>&1) ||
  { echo "FAIL: scripts/package failed with a token: $said"; exit 1; }
out=$(tail -n 4 <<<"$said")
[ "$(sed -n 2p <<<"$out")" = "$setup" ] || { echo "FAIL: scripts/package with a token printed: $said"; exit 1; }
rm -rf "$tmp/unzipped" && mkdir "$tmp/unzipped" && unzip -q "$archive" -d "$tmp/unzipped" || fail "cannot unpack $archive"
for f in "${programs[@]}"; do signed "$tmp/unzipped/$f" || fail "$f in the zip is not signed by the token's key"; done
signed "$setup" || fail "the installer is not signed by the token's key"
[ -e "$build/package/sign.pass" ] && fail "the PIN was left in a file"
grep -qF -- "$pin" <<<"$said" && fail "scripts/package wrote the PIN out"
# Every command that signs is the one in this script (makensis runs it on the uninstaller).
grep -qF -- "$pin" "$build/package/sign-file" && fail "the signing command holds the PIN"
grep -q -- '-pkcs11module' "$build/package/sign-file" || fail "the signing command uses no PKCS#11 module"
said=$(TAVREL_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so TAVREL_SIGN_CERT=$tmp/signer.pem \
  TAVREL_SIGN_PKCS11_KEY="pkcs11:token=tavrel;object=signer;pin-value=$pin" "$root/scripts/package" 2>&1) &&
  fail "scripts/package took a PIN in the key's URI"
grep -qF "TAVREL_SIGN_PKCS11_KEY holds a PIN: give it in TAVREL_SIGN_PIN instead" <<<"$said" ||
  fail "a PIN in the key's URI was refused with: $said"
said=$(TAVREL_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so TAVREL_SIGN_PKCS11_KEY='pkcs11:token=tavrel' \
  "$root/scripts/package" 2>&1) && fail "scripts/package signed with a token's key without its certificate"
grep -qF "TAVREL_SIGN_PKCS11_MODULE needs TAVREL_SIGN_CERT too" <<<"$said" || fail "no certificate was refused with: $said"
unset SOFTHSM2_CONF

echo "--- the winget and Scoop manifests describe the installer and the zip"
checked=$(/usr/bin/python3 "$root/tests/e2e/manifests_check.py" "$winget" "$scoop" "$setup" \
  "$archive" "$root/tests/fixtures/winget" "$version4") || fail "the manifests:"
grep -v '^SWITCHES ' <<<"$checked"
read -r _ winget_silent winget_location < <(grep '^SWITCHES ' <<<"$checked")
winget_silent=${winget_silent:-/S}
winget_location=${winget_location:-/D=<INSTALLPATH>}

new=$tmp/new
cp -r "$build/package/Tavrel-$version-win64" "$new"

# An older build: the same programs with other bytes (a PE file ignores what follows its
# sections), made as scripts/package makes the installer.
old=$tmp/old
cp -r "$new" "$old"
for f in "${programs[@]}"; do printf 'an older %s' "$f" >>"$old/$f"; done
old_setup=$tmp/Tavrel-0.9.0.0-setup.exe
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.9.0.0 -DSTAGE="$old" -DICON="$root/service/win/idle.ico" \
  -DOUTFILE="$old_setup" "$root/package/Tavrel.nsi" || { echo "FAIL: makensis"; exit 1; }

probe_exe=$build/testbin/install_probe.exe
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
# winepath once failed to start here, right after the installer had ended a hung service
# (start.exe: "ShellExecuteEx failed: Internal error"): a path is asked for again.
convert_path() {  # -u|-w PATH
  local p
  for _ in 1 2 3; do
    p=$(winepath "$1" "$2" 2>/dev/null) && [[ "$p" == /* || "$p" == [A-Za-z]:* ]] && { echo "$p"; return 0; }
    sleep 0.5
  done
  return 1
}
wpath() { convert_path -w "$1"; }
upath() { convert_path -u "$1"; }
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
runonce_key='Software\Microsoft\Windows\CurrentVersion\RunOnce'
value() { probe values "$1" | sed -n "s/^$2=//p"; }
has_value() { probe values "$1" | grep -q "^$2="; }

localappdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
menu="$(upath "$appdata")/Microsoft/Windows/Start Menu/Programs/Tavrel"
default_w="$localappdata\\Programs\\Tavrel"
default_u=$(upath "$default_w")
chosen_w='C:\Tavrel test\Tools'
chosen_u=$(upath "$chosen_w")
refused_w='C:\Program Files\Tavrel'
refused_u=$(upath "$refused_w")
unspellable_w='C:\Tavrel 测试'
unspellable_u=$(upath "$unspellable_w")

# The prefix outlives a run: what an earlier run left must not pass for this one's work.
for d in "$default_w" "$chosen_w"; do
  wine "$build/tools/tavrel_close_service.exe" "$d" >/dev/null 2>&1
done
wine reg delete "HKCU\\$uninstall_key" /f >/dev/null 2>&1
wine reg delete "HKCU\\$run_key" /v Tavrel /f >/dev/null 2>&1
wine reg delete "HKCU\\$runonce_key" /v "Tavrel cleanup" /f >/dev/null 2>&1
rm -rf "$default_u" "$chosen_u" "$refused_u" "$unspellable_u" "$menu" "$(upath 'C:\Tavrel test')"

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

# The first two pages of the installer ($wizard, else $setup), run interactively in a locale:
# their texts, one a line. With a FINISH-TITLE it goes on through the page's button to the last
# page, whose texts follow, and ends there with Finish (the service started).
# setup_args: more arguments for it (none unless set).
pages() {  # LOCALE CAPTION FOLDER-PAGE-TEXT AUTOSTART-PAGE-TEXT [FINISH-TITLE]
  # shellcheck disable=SC2086
  LC_ALL=$1 LANG=$1 wine "${wizard:-$setup}" ${setup_args:-} >/dev/null 2>&1 </dev/null &
  local pid=$!
  probe page "$2" "$3"; probe next "$2"; probe page "$2" "$4"
  if [ -n "${5:-}" ]; then
    probe next "$2"
    probe page "$2" "$5" || echo "(no last page)"
    probe next "$2"
    wait "$pid" 2>/dev/null || echo "(exit code $?)"
  else
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  fi
}

echo "--- the pages follow the programs' rule: /lang:, then the setting Language, then Windows' language"
while IFS='|' read -r locale setting setup_args caption folder_page box; do
  if [ -n "$setting" ]; then
    wine reg add 'HKCU\Software\Tavrel' /v Language /d "$setting" /f >/dev/null 2>&1
  else
    wine reg delete 'HKCU\Software\Tavrel' /v Language /f >/dev/null 2>&1
  fi
  texts=$(pages "$locale" "$caption" "$folder_page" "$box")
  for want in "$folder_page" "$default_w" "[x] $box"; do
    grep -qxF -- "$want" <<<"$texts" ||
      { fail "$locale, setting '$setting', '$setup_args': the pages lack '$want':"; echo "$texts"; }
  done
done <<'TABLE'
C.UTF-8|||Tavrel Setup|Choose Install Location|Start Tavrel when I sign in
zh_CN.UTF-8|||Tavrel 安装|选择安装位置|登录时启动 Tavrel
zh_TW.UTF-8|||Tavrel 安裝|選取安裝位置|登入時啟動 Tavrel
ja_JP.UTF-8|||Tavrel セットアップ|インストール先の選択|サインイン時に Tavrel を起動する
C.UTF-8|zh-hk||Tavrel 安裝|選取安裝位置|登入時啟動 Tavrel
zh_CN.UTF-8|ja-JP|/LANG:en-US|Tavrel Setup|Choose Install Location|Start Tavrel when I sign in
C.UTF-8|de-DE|/lang:xx|Tavrel Setup|Choose Install Location|Start Tavrel when I sign in
TABLE
setup_args=
wine reg delete 'HKCU\Software\Tavrel' /v Language /f >/dev/null 2>&1

echo "--- a folder under Program Files is refused"
run_setup "$setup" /S "/D=$refused_w" && fail "the installer accepted $refused_w"
[ -e "$refused_u" ] && fail "$refused_w was made"
probe values "$uninstall_key" >/dev/null && fail "an uninstall entry after the refusal"
has_value "$run_key" Tavrel && fail "a Run value after the refusal"

echo "--- a folder that the ANSI code page (1252) cannot spell is refused: silent, and on its page"
LC_ALL=C.UTF-8 run_setup "$setup" /S "/D=$unspellable_w" && fail "the installer accepted $unspellable_w"
[ -e "$unspellable_u" ] && fail "$unspellable_w was made"
probe values "$uninstall_key" >/dev/null && fail "an uninstall entry after the refusal"
LC_ALL=C.UTF-8 LANG=C.UTF-8 wine "$setup" >/dev/null 2>&1 </dev/null &
page_pid=$!
probe page "Tavrel Setup" "Choose Install Location" >/dev/null || fail "no folder page"
probe folder "Tavrel Setup" "$unspellable_w" || fail "the folder field was not found"
probe next "Tavrel Setup"
said=$(probe message "Tavrel Setup" 1) || fail "no message for $unspellable_w"
for want in "Tavrel cannot work from this folder:" "$unspellable_w" \
  "The system's code page (ANSI code page 1252) cannot spell its name"; do
  grep -qF -- "$want" <<<"$said" || fail "the refusal lacks '$want': $said"
done
# The folder page stays, for another folder.
probe page "Tavrel Setup" "Choose Install Location" >/dev/null || fail "the refusal left the folder page"
kill "$page_pid" 2>/dev/null; wait "$page_pid" 2>/dev/null; page_pid=
[ -e "$unspellable_u" ] && fail "$unspellable_w was made"

echo "--- the winget manifest's silent switches: /AUTOSTART=0 into a folder of the user's, then removed"
run_setup "$setup" "$winget_silent" /AUTOSTART=0 "${winget_location/<INSTALLPATH>/$chosen_w}" ||
  fail "silent install into $chosen_w failed"
expect_installed "$new" "$chosen_w" 0 "$version" 1
[ -e "$default_u" ] && fail "/D= ignored: $default_w was made"
signed "$chosen_u/Uninstall.exe" || fail "the uninstaller is not signed"
# Wine gives every program an elevated token: the installer took the path of an elevated one,
# and the service was started by the user's shell (Explorer), whose token it has, not by the
# installer.
[ "$(probe elevated -)" = 1 ] || echo "note: programs here are not elevated"
parents=$(probe parent "$chosen_w")
[ "${parents,,}" = explorer.exe ] || fail "the service was started by '$parents', not by the shell"
# Run again, the installer repairs: it offers the installed folder and the choice made then;
# the folder without the backslash that an entry of another tool may end it with.
echo "--- the running service is found however its path was spelt: a subst drive, a short name"
# (Wine's drives are what subst makes; a mapped drive, a junction and a removable drive it
# cannot show.)
subst_u=$WINEPREFIX/dosdevices/t:
ln -sfn "$chosen_u" "$subst_u"
short_w=$(probe short "$chosen_w")
[ -n "$short_w" ] && [ "$short_w" != "$chosen_w" ] || fail "no short form of $chosen_w: '$short_w'"
for started_w in 'T:\' "$short_w"; do
  wine "$build/tools/tavrel_close_service.exe" "$chosen_w" >/dev/null 2>&1
  wait_services "$chosen_w" 0 || fail "the service did not end when asked"
  wine "${started_w%\\}\\TavrelService.exe" >/dev/null 2>&1 </dev/null &
  wait_services "$started_w" 1 || fail "no service started from $started_w"
  run_setup "$setup" "$winget_silent" /AUTOSTART=0 "/D=$chosen_w" || fail "the repair over $started_w failed"
  wait_services "$started_w" 0 || fail "the service started from $started_w was left running"
  expect_installed "$new" "$chosen_w" 0 "$version" 0
done
rm -f "$subst_u"

echo "--- the same version again is a repair: its pages and its button say so"
wine reg add "HKCU\\$uninstall_key" /v InstallLocation /d "$chosen_w\\" /f >/dev/null 2>&1
while IFS='|' read -r locale caption folder_page box button repair; do
  texts=$(pages "$locale" "$caption" "$folder_page" "$box")
  for want in "$chosen_w" "[ ] $box" "$button"; do
    grep -qxF -- "$want" <<<"$texts" || { fail "$locale: the repair's pages lack '$want':"; echo "$texts"; }
  done
  [ "$(grep -cxF -- "$repair" <<<"$texts")" = 2 ] || { fail "$locale: the pages lack '$repair':"; echo "$texts"; }
  grep -qi upgrade <<<"$texts" && { fail "$locale: a repair's pages speak of an upgrade:"; echo "$texts"; }
done <<TABLE
C.UTF-8|Tavrel Setup|Choose Install Location|Start Tavrel when I sign in|&Repair|Tavrel $version4 is already installed in $chosen_w and will be repaired: its programs are installed again. Your schemes are kept.
zh_CN.UTF-8|Tavrel 安装|选择安装位置|登录时启动 Tavrel|修复(&R)|Tavrel $version4 已安装在 $chosen_w 中，将进行修复：重新安装它的程序。您的方案将保留。
TABLE
echo "--- a repair puts back a damaged program, keeps the choice made then, and says it repaired"
printf 'damaged' >"$chosen_u/TavrelScheme.exe"
texts=$(pages C.UTF-8 "Tavrel Setup" "Choose Install Location" "Start Tavrel when I sign in" \
  "Completing Tavrel Setup")
grep -qxF -- "Tavrel $version4 has been repaired." <<<"$texts" || { fail "the repair's last page:"; echo "$texts"; }
grep -q "exit code" <<<"$texts" && fail "the repair ended with an error: $texts"
expect_installed "$new" "$chosen_w" 0 "$version" 0
run_uninstall "$chosen_w"
expect_removed "$chosen_w"
cmp -s "$new/Schemes/Notepad.kbs" "$chosen_u/Schemes/Notepad.kbs" || fail "the silent uninstall did not keep the schemes"

echo "--- /S of an older build into the default folder"
run_setup "$old_setup" /S || fail "silent install of the older build failed"
expect_installed "$old" "$default_w" 1 0.9.0.0 1

echo "--- the pages of an upgrade say which version is installed where, and what it becomes"
while IFS='|' read -r locale caption folder_page box upgrade button; do
  texts=$(pages "$locale" "$caption" "$folder_page" "$box")
  # Once on each of the two pages.
  [ "$(grep -cxF -- "$upgrade" <<<"$texts")" = 2 ] || { fail "$locale: the pages lack '$upgrade':"; echo "$texts"; }
  grep -qxF -- "$button" <<<"$texts" || { fail "$locale: the upgrade's button is not '$button':"; echo "$texts"; }
done <<TABLE
C.UTF-8|Tavrel Setup|Choose Install Location|Start Tavrel when I sign in|Tavrel 0.9.0.0 is installed in $default_w and will be upgraded to $version4. Your schemes are kept.|&Upgrade
zh_CN.UTF-8|Tavrel 安装|选择安装位置|登录时启动 Tavrel|Tavrel 0.9.0.0 已安装在 $default_w 中，将升级到 $version4。您的方案将保留。|升级(&U)
TABLE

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

# After a failed upgrade: the four old programs byte for byte, no copy of either kind left, the
# old entry, and the old service running again.
expect_unchanged() {  # WHAT
  local f
  for f in "${programs[@]}"; do
    cmp -s "$old/$f" "$default_u/$f" || fail "$1: $f is not the old one"
  done
  compgen -G "$default_u/Tavrel*.new" >/dev/null && fail "$1: staged programs left: $(ls "$default_u")"
  compgen -G "$default_u/Tavrel*.old" >/dev/null && fail "$1: copies left aside: $(ls "$default_u")"
  [ "$(value "$uninstall_key" DisplayVersion)" = 0.9.0.0 ] || fail "$1: the entry changed"
  wait_services "$default_w" 1 || fail "$1: the old service did not come back"
}

# A silent run that fails tells its caller which program could not be replaced.
said_replace() {  # PROGRAM: the silent run's reason is the one on PROGRAM
  local want="$default_w\\$1 could not be replaced; the installed programs are unchanged. Close the programs of that folder and run Setup again."
  grep -qxF -- "$want" <(tr -d '\r' <"$tmp/said") || fail "the failure at $1 said: $(cat "$tmp/said")"
}
silent_upgrade() {  # SETUP: silent, in the default folder, its reason into $tmp/said
  wine "$1" /S >/dev/null 2>"$tmp/said" </dev/null
}

echo "--- an upgrade that cannot set one old program aside (held beyond the retries) fails at it"
for f in "${programs[@]}"; do
  hold lock "$default_w\\$f"
  silent_upgrade "$setup" && fail "the upgrade reported success with $f held"
  release
  said_replace "$f"
  expect_unchanged "$f held"
done

echo "--- an upgrade whose new program cannot be staged fails, and changes nothing"
planted="$default_u/TavrelScheme.exe.new"
printf 'planted' >"$planted"
hold lock "$default_w\\TavrelScheme.exe.new"
silent_upgrade "$setup" && fail "the upgrade reported success without staging TavrelScheme.exe"
release
said_replace TavrelScheme.exe
rm -f "$planted"
expect_unchanged "TavrelScheme.exe not staged"

echo "--- an upgrade that fails to rename one new program into place puts every old one back"
for f in "${programs[@]}"; do
  failing=$tmp/Tavrel-fail-$f-setup.exe
  makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$version4" -DSTAGE="$new" -DICON="$root/service/win/idle.ico" \
    -DOUTFILE="$failing" -DFAIL_SWAP="$f" "$root/package/Tavrel.nsi" || { fail "makensis"; continue; }
  silent_upgrade "$failing" && fail "the upgrade reported success without $f in place"
  said_replace "$f"
  expect_unchanged "$f not renamed in"
done

# A scanner (Defender) holds a just-written program for a moment: the swap waits for up to 5 s.
scanning=$tmp/Tavrel-scanned-setup.exe
makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$version4" -DSTAGE="$new" -DICON="$root/service/win/idle.ico" \
  -DOUTFILE="$scanning" -DAWAIT_SCANNER "$root/package/Tavrel.nsi" || fail "makensis"
scan() {  # MS: the staged TavrelService.exe held that long, from before its rename
  wine "$probe_exe" scan "$default_w\\TavrelService.exe.new" "$1" "$default_w\\staged.mark" >"$tmp/scan" 2>&1 &
  holder_pid=$!
}
echo "--- a scanner that holds a new program for longer than 5 s fails the upgrade, named"
scan 8000
silent_upgrade "$scanning" && fail "the upgrade reported success with TavrelService.exe.new held for 8 s"
wait "$holder_pid"; holder_pid=
grep -qx held <(tr -d '\r' <"$tmp/scan") || fail "the scanner's stand-in held nothing: $(cat "$tmp/scan")"
said_replace TavrelService.exe
expect_unchanged "TavrelService.exe.new held 8 s"
echo "--- one that holds it for 2 s delays the upgrade, which succeeds"
scan 2000
silent_upgrade "$scanning" || fail "the upgrade failed with TavrelService.exe.new held for 2 s: $(cat "$tmp/said")"
wait "$holder_pid"; holder_pid=
grep -qx held <(tr -d '\r' <"$tmp/scan") || fail "the scanner's stand-in held nothing: $(cat "$tmp/scan")"
expect_installed "$new" "$default_w" 1 "$version" 0
run_setup "$old_setup" /S /DOWNGRADE=1 || fail "the downgrade back to the older build failed"
expect_installed "$old" "$default_w" 1 0.9.0.0 0

echo "--- an upgrade over a hung service ends it; the old library held, the editor running"
probe suspend "$default_w" >/dev/null || fail "the service could not be suspended"
hold hold "$default_w\\TavrelLib.dll"
wine "$default_u/TavrelSetup.exe" >/dev/null 2>&1 </dev/null &
editor_pid=$!
for _ in $(seq 1 100); do grep -q TavrelSetup.exe "/proc/$editor_pid/maps" 2>/dev/null && break; sleep 0.1; done
grep -q TavrelSetup.exe "/proc/$editor_pid/maps" 2>/dev/null || fail "the editor did not start"
run_setup "$setup" /S || fail "the upgrade failed"
expect_installed "$new" "$default_w" 1 "$version" 0
editor_aside=("$default_u"/TavrelSetup.exe.*.old)
if [ ${#editor_aside[@]} != 1 ] || ! cmp -s "${editor_aside[0]}" "$old/TavrelSetup.exe"; then
  fail "the running editor's program is not the one copy set aside: ${editor_aside[*]}"
fi
kill "$editor_pid" 2>/dev/null; wait "$editor_pid" 2>/dev/null; editor_pid=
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

# Over the newer version: the older installer's silent runs and its question, then upgrades.
expect_newer_kept() {  # WHAT
  local f
  for f in "${programs[@]}"; do
    cmp -s "$new/$f" "$default_u/$f" || fail "$1: $f is not the newer one"
  done
  [ "$(value "$uninstall_key" DisplayVersion)" = "$version4" ] || fail "$1: the entry changed"
  wait_services "$default_w" 1 || fail "$1: the service does not run"
}

echo "--- silent, an older version refuses to replace the newer one, and says why"
while IFS='|' read -r locale said_want; do
  LC_ALL=$locale LANG=$locale wine "$old_setup" /S >/dev/null 2>"$tmp/said" </dev/null
  code=$?
  [ "$code" = 3 ] || fail "$locale: the refused downgrade ended with exit code $code, not 3"
  grep -qxF -- "$said_want" <(tr -d '\r' <"$tmp/said") || fail "$locale: the refusal said: $(cat "$tmp/said")"
  expect_newer_kept "$locale: silent downgrade"
done <<TABLE
C.UTF-8|Tavrel $version4, a newer version, is installed in $default_w: Setup of 0.9.0.0 changed nothing. /DOWNGRADE=1 replaces it with the older version.
zh_CN.UTF-8|$default_w 中已安装较新的 Tavrel $version4：0.9.0.0 的安装程序未作任何更改。使用 /DOWNGRADE=1 可用旧版本替换它。
TABLE
wine "$old_setup" /S /DOWNGRADE=yes >/dev/null 2>"$tmp/said" </dev/null
code=$?
[ "$code" = 2 ] || fail "/DOWNGRADE=yes ended with exit code $code, not 2"
grep -qF "/DOWNGRADE= takes 0 or 1." "$tmp/said" || fail "/DOWNGRADE=yes was refused with: $(cat "$tmp/said")"
expect_newer_kept "/DOWNGRADE=yes"

echo "--- run by hand, an older version asks first; No leaves the newer one"
LC_ALL=C.UTF-8 LANG=C.UTF-8 wine "$old_setup" >/dev/null 2>&1 </dev/null &
page_pid=$!
said=$(probe message "Tavrel Setup" 7) || fail "no question before a downgrade"
grep -qF "Tavrel $version4 is installed in $default_w, a newer version than this Setup's 0.9.0.0." <<<"$said" &&
  grep -qF "Replace it with the older version?" <<<"$said" || fail "the downgrade's question: $said"
wait "$page_pid"; code=$?; page_pid=
[ "$code" = 3 ] || fail "No to the downgrade ended with exit code $code, not 3"
expect_newer_kept "No to the downgrade"

echo "--- /S /DOWNGRADE=1 installs the older version over the newer one"
run_setup "$old_setup" /S /DOWNGRADE=1 || fail "the downgrade with /DOWNGRADE=1 failed"
expect_installed "$old" "$default_w" 1 0.9.0.0 0

echo "--- an upgrade by hand says on its last page that it upgraded (Chinese)"
texts=$(pages zh_CN.UTF-8 "Tavrel 安装" "选择安装位置" "登录时启动 Tavrel" "Tavrel 安装程序结束")
grep -qxF -- "Tavrel 已从 0.9.0.0 升级到 $version4。" <<<"$texts" || { fail "the upgrade's last page:"; echo "$texts"; }
grep -q "exit code" <<<"$texts" && fail "the upgrade ended with an error: $texts"
expect_installed "$new" "$default_w" 1 "$version" 0

echo "--- Yes to the question downgrades, and the pages say so"
LC_ALL=C.UTF-8 LANG=C.UTF-8 wine "$old_setup" >/dev/null 2>&1 </dev/null &
page_pid=$!
probe message "Tavrel Setup" 6 >/dev/null || fail "no question before a downgrade"
downgrade="Tavrel $version4 is installed in $default_w, a newer version than this one: it will be replaced by the older 0.9.0.0. Your schemes are kept."
probe page "Tavrel Setup" "$downgrade" >/dev/null || fail "the downgrade's folder page lacks '$downgrade'"
probe next "Tavrel Setup"
texts=$(probe page "Tavrel Setup" "Start Tavrel when I sign in")
for want in "$downgrade" "&Install"; do
  grep -qxF -- "$want" <<<"$texts" || { fail "the downgrade's pages lack '$want':"; echo "$texts"; }
done
probe next "Tavrel Setup"
texts=$(probe page "Tavrel Setup" "Completing Tavrel Setup")
grep -qxF -- "Tavrel 0.9.0.0 has been installed in place of the newer $version4." <<<"$texts" ||
  { fail "the downgrade's last page:"; echo "$texts"; }
probe next "Tavrel Setup"
wait "$page_pid" || fail "the downgrade after Yes failed"
page_pid=
expect_installed "$old" "$default_w" 1 0.9.0.0 0

echo "--- an upgrade by hand says on its last page that it upgraded (English)"
texts=$(pages C.UTF-8 "Tavrel Setup" "Choose Install Location" "Start Tavrel when I sign in" \
  "Completing Tavrel Setup")
grep -qxF -- "Tavrel has been upgraded from 0.9.0.0 to $version4." <<<"$texts" || { fail "the upgrade's last page:"; echo "$texts"; }
grep -q "exit code" <<<"$texts" && fail "the upgrade ended with an error: $texts"
expect_installed "$new" "$default_w" 1 "$version" 0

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
