#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and runs their tests under wine through
# CTest: the core's unit tests, the Win32 serial backend, the Win32 view and zentrova-cli.exe
# against zentrova-sim. The wine prefix lives in the build folder and is made on the first run.
# The view's windows need a display: without one the run gets an Xvfb of its own.
# Extra arguments go to ctest (e.g. -R cli).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="${ZENTROVA_WINDOWS_BUILD_DIR:-$root/build-windows}"

"$root/scripts/setup.sh" --windows
"$root/scripts/build-windows.sh"

export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the prefix runs only our own programs, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
log="$build/wine.log"
: >"$log"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the wine prefix in $WINEPREFIX"
  wineboot --init >>"$log" 2>&1
  # Debian's fonts-wine does not reach a new prefix by itself: its Tahoma ("MS Shell Dlg")
  # and Marlett (the title bar's buttons) draw the window with the metrics it has on Windows.
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi

# One wine server for the whole run, with the prefix's helper processes started now, their
# output in the log: started by a test instead, they would inherit its output pipe and hold it
# open, and CTest would wait for them.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >>"$log" 2>&1
# Xvfb has no window manager: a managed window that goes away would wait two seconds for one
# to withdraw it, so the view's windows are left unmanaged.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

ctest --test-dir "$build" --output-on-failure "$@"
