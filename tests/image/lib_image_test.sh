#!/usr/bin/env bash
# The shipped hook library's image: every section starts on a page boundary of the file (so the
# loader can map it instead of copying it into each host's private memory) and it carries no
# symbol table. Argument: the library file.
set -uo pipefail
lib=${1:?usage: lib_image_test.sh LIBRARY}
status=0
headers=$(x86_64-w64-mingw32-objdump -p "$lib") || { echo "FAIL: cannot read $lib"; exit 1; }

alignment=$(sed -n 's/^FileAlignment\s*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")
if [ -z "$alignment" ] || [ $((16#$alignment % 4096)) -ne 0 ] || [ $((16#$alignment)) -eq 0 ]; then
  echo "FAIL: file alignment ${alignment:-unknown}, not a multiple of 4096"; status=1
fi
# Each section's file offset (the sixth column of the section table; .bss has none).
while read -r name offset; do
  if [ $((16#$offset % 4096)) -ne 0 ]; then
    echo "FAIL: section $name at file offset 0x$offset, not on a page"; status=1
  fi
done < <(x86_64-w64-mingw32-objdump -h "$lib" | awk '$1 ~ /^[0-9]+$/ && $6 !~ /^0+$/ { print $2, $6 }')
if ! grep -q "symbols stripped" <<<"$headers"; then
  echo "FAIL: the library carries symbols"; status=1
fi
[ "$status" = 0 ] && echo "$(basename "$lib"): sections on pages, no symbols, $(stat -c %s "$lib") bytes"
exit "$status"
