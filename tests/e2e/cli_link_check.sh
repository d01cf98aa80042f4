#!/usr/bin/env bash
# TavrelScheme check on a scheme whose program path goes through a link, as Scoop's "current"
# junction does (a Unix symbolic link, which Wine reports as a reparse point): a note that names
# the form that matches now, and no problem. Arguments: TavrelScheme.exe.
set -uo pipefail
tool=$1
tmp=$(mktemp -d /tmp/tavrel-link-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/apps/tool/1.2.3" && printf 'MZ' >"$tmp/apps/tool/1.2.3/Tool.exe" &&
  ln -s 1.2.3 "$tmp/apps/tool/current" || exit 1
w=$(winepath -w "$tmp" 2>/dev/null) || exit 1
printf 'application "%s\\apps\\tool\\current\\Tool.exe"\nCtrl+Q = Alt+F4 "Close"\n' "$w" >"$tmp/tool.txt"
wine "$tool" import "$w\\tool.txt" -o "$w\\Tool.kbs" >/dev/null 2>&1 || { echo "FAIL: import"; exit 1; }
wine "$tool" check "$w\\Tool.kbs" >"$tmp/out" 2>&1
code=$?
said=$(tr -d '\r' <"$tmp/out")
want="$w\\Tool.kbs: note: the application path $w\\apps\\tool\\current\\Tool.exe goes through a junction or symbolic link: it matches as $w\\apps\\tool\\1.2.3\\Tool.exe, where the link leads now."
status=0
grep -qF -- "$want" <<<"$said" || { echo "FAIL: no note on the link: $said"; status=1; }
[ "$code" = 0 ] || { echo "FAIL: check ended with $code: $said"; status=1; }
grep -q "is not the form in which" <<<"$said" && { echo "FAIL: the link taken for a problem: $said"; status=1; }
exit "$status"
