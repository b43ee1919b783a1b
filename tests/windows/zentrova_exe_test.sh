#!/usr/bin/env bash
# zentrova.exe under wine against the simulated logger (see with_logger.sh): its options, and
# its window driven from another process (drive_window.exe): shown without the Chart button,
# the port picked, a reading shown, the close box ending the program with status 0; then a
# person's session: the language toggled, a recording and a memory download through the Save As
# dialogs, the files the same as the Linux program's for the same logger.
#   zentrova_exe_test.sh WINE ZENTROVA.EXE DRIVE_WINDOW.EXE HOST-ZENTROVA-CLI
# Needs ZENTROVA_TEST_PORT (the COM name), ZENTROVA_TEST_TTY (the same port for Linux) and a
# display.
set -uo pipefail
wine=$1
exe=$2
driver=$3
host=$4
port=${ZENTROVA_TEST_PORT:?}
tty=${ZENTROVA_TEST_TTY:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

status=0
err=$("$wine" "$exe" --view some.txt 2>&1 >/dev/null) || status=$?
if [ "$status" -eq 2 ] && [[ "$err" == *"--view is not available on Windows"* ]]; then
  pass "--view is refused with status 2"
else
  fail "--view: status $status, '$err'"
fi

ports=$("$wine" "$exe" --list-ports --port "$port" | tr -d '\r')
if grep -qx "$port" <<<"$ports"; then pass "--list-ports names $port"; else fail "--list-ports: $ports"; fi

"$wine" "$exe" --port "$port" &
app=$!
if "$wine" "$driver" "$port"; then pass "the window read the logger"; else fail "driving the window"; fi
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  fail "the close box did not end the program"
  kill "$app"
else
  wait "$app"
  status=$?
  if [ "$status" -eq 0 ]; then pass "the close box ended the program (status 0)"; else fail "status $status after the close box"; fi
fi

# A person's session, into files in $work (Z: is the root of the Linux file system in wine).
"$wine" "$exe" --port "$port" &
app=$!
if "$wine" "$driver" "$port" "Z:${work//\//\\}" | tr -d '\r' >"$work/driver.out"; then
  pass "the language toggled, a recording and a download through the window"
else
  fail "the session: $(cat "$work/driver.out")"
fi
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill "$app" 2>/dev/null && fail "the window stayed after the session"
wait "$app" 2>/dev/null
# The logger answers one program at a time: the Linux program's files come after.
cd "$work" || exit 1
"$host" download "$tty" linux-mem.txt >/dev/null 2>&1 || fail "the Linux program's download failed"
"$host" record "$tty" linux-rec.txt --count 1 >/dev/null 2>&1 || fail "the Linux program's recording failed"
device="( Zentrova-24 N00123 ).txt"
if [ -s "mem $device" ] && cmp -s "mem $device" "linux-mem $device"; then
  pass "download: $(wc -c <"mem $device") bytes, the same as the Linux program's"
else
  fail "download: the window's file differs from the Linux program's"
  cmp "mem $device" "linux-mem $device" 2>&1 | head -n 3
fi
# The logger's clock stands still and its readings are held: every row is the same row.
rows=$(grep -c '^[0-9]' "rec $device" 2>/dev/null)
if [ "${rows:-0}" -ge 3 ] && diff <(grep -v '^[0-9]' "rec $device") <(grep -v '^[0-9]' "linux-rec $device") >/dev/null &&
  [ -z "$(grep '^[0-9]' "rec $device" | sort -u | grep -vxF "$(grep '^[0-9]' "linux-rec $device")")" ]; then
  pass "recording: $rows rows, the header and rows of the Linux program's"
else
  fail "recording: ${rows:-no} rows, or not the Linux program's header and rows"
  head -n 8 "rec $device" "linux-rec $device" 2>&1
fi
exit $((failures > 0))
