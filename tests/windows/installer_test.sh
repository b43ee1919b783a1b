#!/usr/bin/env bash
# The installer under wine: /S installs the programs, the texts, the Start-menu shortcut and
# the Add/Remove Programs entry; the installed zentrova-cli.exe reads the simulated logger; the
# uninstaller, silent too, leaves no file and no key behind. Then an older version installed
# first (the same nsi made with an older version number from files that differ) and this one
# over it: its files and its version in place of the older ones, one entry, one uninstall.
#   installer_test.sh WINE SETUP.EXE [NSI STAGE-DIR VERSION]
# Needs ZENTROVA_TEST_PORT (the COM name) and WINEPREFIX. Status 77 (skipped) when the
# installer has not been made (scripts/build-windows.sh makes it).
set -uo pipefail
wine=$1
setup=$2
port=${ZENTROVA_TEST_PORT:?}
[ -f "$setup" ] || { echo "no installer at $setup (scripts/build-windows.sh makes it)"; exit 77; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

dir="$WINEPREFIX/drive_c/Program Files/Zentrova"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zentrova.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrova'

"$wine" "$setup" /S || fail "the installer's status $?"
for f in zentrova.exe zentrova-cli.exe README.txt zentrova.txt zentrova-cli.txt uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$menu" ] && pass "Start-menu shortcut" || fail "no Start-menu shortcut"
entry=$("$wine" reg query "$key" /reg:64 2>/dev/null | tr -d '\r')
for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString InstallLocation EstimatedSize; do
  grep -q "$value" <<<"$entry" || fail "Add/Remove Programs has no $value"
done
[ "$failures" -eq 0 ] && pass "installed with its entry"

info=$("$wine" "C:\\Program Files\\Zentrova\\zentrova-cli.exe" info "$port" 2>&1 | tr -d '\r')
if grep -q N00123 <<<"$info"; then pass "the installed zentrova-cli.exe read the logger"; else fail "info: $info"; fi

"$wine" "C:\\Program Files\\Zentrova\\uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once; wait for it (for the folder
# and the shortcut both, whatever order it removes them in).
for _ in $(seq 100); do [ -e "$dir" ] || [ -e "$menu" ] || break; sleep 0.1; done
[ -e "$dir" ] && fail "left behind: $(ls "$dir")"
[ -e "$menu" ] && fail "the shortcut is left behind"
"$wine" reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the Add/Remove Programs entry is left behind"
[ "$failures" -eq 0 ] && pass "uninstalled without a trace"

[ $# -ge 5 ] || exit $((failures > 0))
nsi=$3
stage=$4
version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$stage" "$work/old"
echo "an older README" >"$work/old/README.txt"
if ! makensis -V1 -DVERSION=0.0.1 -DSTAGE="$work/old" -DSIZE_KB=1 -DOUTFILE="$work/old-setup.exe" "$nsi"; then
  fail "the older installer was not made"
  exit 1
fi
"$wine" "$work/old-setup.exe" /S || fail "the older installer's status $?"
grep -q "older README" "$dir/README.txt" 2>/dev/null || fail "the older version is not installed"
"$wine" "$setup" /S || fail "the installer's status $? over the older version"
for f in zentrova.exe zentrova-cli.exe README.txt zentrova.txt zentrova-cli.txt; do
  cmp -s "$stage/$f" "$dir/$f" || fail "over the older version, $f is not this version's"
done
entry=$("$wine" reg query "$key" /reg:64 2>/dev/null | tr -d '\r')
if grep -q "DisplayVersion.*$version\$" <<<"$entry"; then
  pass "installed over the older version in place: its files and version $version"
else
  fail "Add/Remove Programs after the update: $entry"
fi
"$wine" "C:\\Program Files\\Zentrova\\uninstall.exe" /S
for _ in $(seq 100); do [ -e "$dir" ] || break; sleep 0.1; done
[ -e "$dir" ] && fail "left behind after the update's uninstall: $(ls "$dir")"
"$wine" reg query "$key" /reg:64 >/dev/null 2>&1 && fail "an entry is left behind after the update's uninstall"
exit $((failures > 0))
