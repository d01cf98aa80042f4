#!/usr/bin/env bash
# tavrel-scheme from-powertoys over a real folder: the files it writes, the index it rebuilds
# (read back by index and which), and the runs that must leave the folder as it was.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/Schemes"
fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
cat >"$dir/default.json" <<'JSON'
{"remapShortcuts": {
  "global": [{"originalKeys": "17;68", "exactMatch": true, "newRemapKeys": "36"}],
  "appSpecific": [{"originalKeys": "17;69", "exactMatch": true, "newRemapKeys": "35",
                   "targetApp": "notepad"}]}}
JSON
printf '{"remapShortcuts": {\n  "global": [}}' >"$dir/damaged.json"

"$tool" from-powertoys "$dir/default.json" --folder "$dir/Schemes" >"$dir/out" 2>&1
check "first run exit code" 0 "$?"
check "index after the first run" \
"* -> $dir/Schemes/Every other program.kbs
notepad.exe -> $dir/Schemes/notepad.exe.kbs" \
  "$("$tool" index --folder "$dir/Schemes" 2>&1)"
check "which finds the program by name" "$dir/Schemes/notepad.exe.kbs" \
  "$("$tool" which /usr/bin/notepad.exe --folder "$dir/Schemes" 2>/dev/null | head -n1 | cut -d' ' -f1)"
check "the scheme's text" \
'# Tavrel scheme
application "notepad.exe"

Ctrl+D = Home
Ctrl+E = End' "$("$tool" export "$dir/Schemes/notepad.exe.kbs")"

cp "$dir/Schemes/notepad.exe.kbs" "$dir/kept"
"$tool" import /dev/stdin -o "$dir/Schemes/notepad.exe.kbs" --force >/dev/null <<'TEXT'
application "notepad.exe"
F2 = Home
TEXT
cp "$dir/Schemes/notepad.exe.kbs" "$dir/edited"
for run in "default.json" "damaged.json" "damaged.json --force"; do
  # shellcheck disable=SC2086
  (cd "$dir" && "$tool" from-powertoys $run --folder Schemes >/dev/null 2>&1)
  code=$?
  case "$run" in damaged*) want=2 ;; *) want=1 ;; esac
  check "exit code of $run over existing schemes" "$want" "$code"
  cmp -s "$dir/edited" "$dir/Schemes/notepad.exe.kbs" || check "$run kept the edited scheme" same changed
done
"$tool" from-powertoys "$dir/default.json" --folder "$dir/Schemes" --force >/dev/null 2>&1
check "--force exit code" 0 "$?"
cmp -s "$dir/kept" "$dir/Schemes/notepad.exe.kbs" || check "--force wrote the scheme again" same changed
check "no temporary file is left" "" "$(ls -A "$dir/Schemes" | grep -v -e '\.kbs$' -e '^Schemes\.lst$')"
# A folder named with and without its last separator: the notes and check name files alone.
for given in "$dir/Shadow" "$dir/Shadow/"; do
  rm -rf "$dir/Shadow" && mkdir "$dir/Shadow"
  printf 'application "notepad.exe"\nF2 = Home\n' |
    "$tool" import /dev/stdin -o "$dir/Shadow/Notepad.kbs" >/dev/null 2>&1
  out=$("$tool" from-powertoys "$dir/default.json" --folder "$given" 2>&1)
  check "exit code of a run that shadows a scheme ($given)" 1 "$?"
  check "the note on the shadowed scheme ($given)" \
    "note: notepad.exe.kbs takes the place of Notepad.kbs, which is also for notepad.exe: notepad.exe.kbs is in force (its file name comes first), Notepad.kbs no longer acts" \
    "$(printf '%s\n' "$out" | grep '^note: notepad')"
  check "check names the files alone ($given)" \
    "$given: notepad.exe.kbs and Notepad.kbs are both for notepad.exe: notepad.exe.kbs is in force (its file name comes first)" \
    "$("$tool" check "$given" 2>&1 | grep 'are both for')"
done
exit $fail
