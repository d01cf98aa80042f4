#!/usr/bin/env bash
# scripts/package: the archive holds exactly the files a Windows user gets, and the service
# starts from the unpacked folder on the private Wine desktop (it rebuilds the index of the
# Schemes folder beside it, which TavrelScheme.exe from the same folder then reads), and ends
# when asked. Arguments: source folder, windows build folder.
set -uo pipefail
root=$1
build=$2
export TAVREL_BUILD_DIR=$build
status=0
fail() { echo "FAIL: $*"; status=1; }

out=$("$root/scripts/package") || { echo "FAIL: scripts/package failed"; exit 1; }
archive=$(sed -n 1p <<<"$out")
version=$(sed -n 's/^project(Tavrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$archive" = "$root/build/Tavrel-$version-win64.zip" ] || fail "archive named $archive"
# The installer, beside it, is tried by the installer's own test.
[ "$(sed -n 2p <<<"$out")" = "$root/build/Tavrel-$version-setup.exe" ] || fail "installer named $(sed -n 2p <<<"$out")"

expected='ReadMe.txt
Schemes/Notepad.kbs
TavrelLib.dll
TavrelScheme.exe
TavrelService.exe
TavrelSetup.exe'
listed=$(unzip -Z1 "$archive" | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  fail "the archive holds:"; echo "$listed"
fi

dir=$(mktemp -d /tmp/tavrel-package-XXXXXX)
service_pid=
cleanup() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then kill "$service_pid"; fi
  rm -rf "$dir"
}
trap cleanup EXIT
unzip -q "$archive" -d "$dir" || { echo "FAIL: cannot unpack"; exit 1; }
grep -q $'\r$' "$dir/ReadMe.txt" || fail "ReadMe.txt has no Windows line ends"

eval "$("$root/scripts/wine-desktop" env)" || { echo "FAIL: no Wine desktop"; exit 1; }
wine "$dir/TavrelService.exe" >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 1 300); do
  [ -s "$dir/Schemes/Schemes.lst" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.2
done
if [ ! -s "$dir/Schemes/Schemes.lst" ]; then
  fail "the service wrote no index beside itself"
else
  index=$(wine "$dir/TavrelScheme.exe" index 2>&1)
  want="notepad.exe -> $(winepath -w "$dir")\\Schemes\\Notepad.kbs"
  [ "${index,,}" = "${want,,}" ] || fail "index says '$index', expected '$want'"
fi

# The read-me stands alone: no README to look up, and its example is the shipped scheme as
# export writes it.
grep -qi 'readme' "$dir/ReadMe.txt" &&
  fail "ReadMe.txt refers to a README"
example=$(tr -d '\r' < "$dir/ReadMe.txt" |
  sed -n '/^The example scheme/,/^---/p' | sed -n 's/^  //p')
exported=$(wine "$dir/TavrelScheme.exe" export "$(winepath -w "$dir")\\Schemes\\Notepad.kbs" 2>&1 |
  tr -d '\r' | grep -v '^$')
[ -n "$example" ] && [ "$(grep -v '^$' <<<"$example")" = "$exported" ] ||
  fail "ReadMe.txt's example is not the exported scheme: '$example' vs '$exported'"

wine "$build/tools/tavrel_close_service.exe" "$(winepath -w "$dir")" >/dev/null 2>&1
for _ in $(seq 1 150); do kill -0 "$service_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$service_pid" 2>/dev/null; then fail "the service did not end when asked"; fi
exit "$status"
