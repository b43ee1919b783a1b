#!/usr/bin/env bash
# zentrova.exe under wine against the simulated logger (see with_logger.sh): its options, and
# its window driven from another process (drive_window.exe): shown without the Chart button,
# the port picked, a reading shown, the close box ending the program with status 0.
#   zentrova_exe_test.sh WINE ZENTROVA.EXE DRIVE_WINDOW.EXE
# Needs ZENTROVA_TEST_PORT (the COM name) and a display.
set -uo pipefail
wine=$1
exe=$2
driver=$3
port=${ZENTROVA_TEST_PORT:?}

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
exit $((failures > 0))
