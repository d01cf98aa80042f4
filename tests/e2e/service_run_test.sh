#!/usr/bin/env bash
# scripts/run on the private Wine desktop: its tray icon appears, and stopping the script takes
# the service and its icon away again. Arguments: source folder, windows build folder.
set -uo pipefail
root=$1
export TAVREL_BUILD_DIR=$2
unset DISPLAY
log=$(mktemp)

# Bright green pixels in the notification area (the taskbar's right end, whatever the screen's
# size).
green_pixels() {
  (
    eval "$("$root/scripts/wine-desktop" env)" || exit 0
    read -r width height < <(xdotool getdisplaygeometry) || exit 0
    import -window root -crop "240x24+$((width - 240))+$((height - 24))" txt:- 2>/dev/null |
      sed -n 's/.*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
      awk '$2 > 200 && $1 < 90 && $3 < 90 { n++ } END { print n + 0 }'
  )
}

before=$(green_pixels)
"$root/scripts/run" >"$log" 2>&1 &
pid=$!
status=0
seen=0
for _ in $(seq 1 600); do
  if [ "$(green_pixels)" -gt "$before" ]; then seen=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ "$seen" != 1 ]; then
  echo "FAIL: no tray icon appeared"; status=1
fi
grep -q "scripts/wine-desktop shot" "$log" || { echo "FAIL: no screenshot hint printed"; status=1; }
[ -f "$TAVREL_BUILD_DIR/app/Schemes/Notepad.kbs" ] || { echo "FAIL: no example scheme"; status=1; }
for f in TavrelService.exe TavrelLib.dll TavrelSetup.exe TavrelScheme.exe; do
  [ -f "$TAVREL_BUILD_DIR/app/$f" ] || { echo "FAIL: $f is not in the app folder"; status=1; }
done

# The service ended as its Exit ends it: the script says so and keeps running with the desktop.
(
  eval "$("$root/scripts/wine-desktop" env)"
  WINEDEBUG=-all wine "$TAVREL_BUILD_DIR/tools/tavrel_close_service.exe" \
    "$(winepath -w "$TAVREL_BUILD_DIR/app")" >/dev/null 2>&1
)
said=0
for _ in $(seq 1 100); do
  if grep -q "TavrelService has ended" "$log"; then said=1; break; fi
  sleep 0.1
done
[ "$said" = 1 ] || { echo "FAIL: the service's end was not told"; status=1; }
kill -0 "$pid" 2>/dev/null || { echo "FAIL: scripts/run ended with the service"; status=1; }
"$root/scripts/wine-desktop" env >/dev/null 2>&1 || { echo "FAIL: the desktop went with the service"; status=1; }

kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: scripts/run did not stop"; status=1; kill -KILL "$pid" 2>/dev/null
fi
gone=0
for _ in $(seq 1 100); do
  if [ "$(green_pixels)" -le "$before" ]; then gone=1; break; fi
  sleep 0.1
done
if [ "$gone" != 1 ]; then
  echo "FAIL: the tray icon stayed after stopping"; status=1
fi
[ "$status" = 0 ] || { echo "--- scripts/run said:"; cat "$log"; }
rm -f "$log"
exit "$status"
