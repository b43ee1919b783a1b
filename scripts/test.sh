#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZENTROVA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$@"
export QT_QPA_PLATFORM=offscreen
# The end-to-end tests (label e2e) wait on the simulated logger at the line's pace far more
# than they compute: they run after the others, which load the processor, two or more at a time.
jobs="$(nproc)"
if [ "$jobs" -lt 2 ]; then jobs=2; fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE e2e
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L e2e
