#!/usr/bin/env bash
# scripts/skipped-tests over the JUnit files of three runs: a test that skipped in one run and
# passed in another is named with both, never as one that did not run; one that skipped in
# every run is.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
case_xml() {  # NAME STATUS [SKIP REASON]
  if [ "$2" = notrun ]; then
    printf '<testcase name="%s" status="notrun"><skipped/><system-out>SKIP: %s</system-out></testcase>\n' "$1" "$3"
  else
    printf '<testcase name="%s" status="%s"/>\n' "$1" "$2"
  fi
}
{ echo '<testsuite>'; case_xml a_test run; echo '</testsuite>'; } >"$dir/native.xml"
{ echo '<testsuite>'; case_xml zh_test notrun "needs code page 936"
  case_xml fuse_test notrun "FUSE cannot mount"; echo '</testsuite>'; } >"$dir/first.xml"
{ echo '<testsuite>'; case_xml zh_test run; echo '</testsuite>'; } >"$dir/zh.xml"

said=$("$tool" "the native tests" "$dir/native.xml" "the Windows tests" "$dir/first.xml" \
  "the code page 936 run" "$dir/zh.xml")
expected="Tests that did not run (a check skipped here did not run on this machine):
  skipped in the Windows tests: fuse_test: FUSE cannot mount
Tests that skipped in one run and ran in another:
  zh_test: skipped in the Windows tests (needs code page 936); passed in the code page 936 run"
if [ "$said" != "$expected" ]; then
  printf 'FAIL: the summary\n--- expected\n%s\n--- actual\n%s\n' "$expected" "$said"
  status=1
fi

said=$("$tool" "the native tests" "$dir/native.xml" "the code page 936 run" "$dir/zh.xml")
[ "$said" = "Every test ran." ] || { echo "FAIL: with no skip: $said"; status=1; }

"$tool" "the Windows tests" "$dir/missing.xml" >/dev/null && { echo "FAIL: a missing file passed"; status=1; }
exit "$status"
