#!/usr/bin/env bash
# Builds with a sanitizer and runs tests under it:
#   scripts/sanitize.sh address   every test but the end-to-end ones under AddressSanitizer and
#                                 UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    the tests of threaded code, the end-to-end ones among them,
#                                 under ThreadSanitizer, in two lanes side by side
# Each mode builds in its own folder, build-asan or build-tsan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:?usage: sanitize.sh address|thread}"
export QT_QPA_PLATFORM=offscreen
# -O1 with line tables only (-g1): the reports' stacks keep their files and lines, and the
# instrumented code compiles in about half the time of -O2 -g.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
       "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

case "$mode" in
  address)
    build="$root/build-asan"
    # The end-to-end tests (label e2e) spend their time waiting on the simulated logger at the
    # line's pace: they run once under ThreadSanitizer, which the threads they drive need, and
    # once in the plain build, not a third time here (nor are they built). Pass --all to build
    # and run them too. The benchmarks measure; they run no test, so they are not built here.
    e2e=OFF
    labels=(-LE e2e)
    if [ "${2:-}" = "--all" ]; then e2e=ON; labels=(); fi
    ZENTROVA_BUILD_DIR="$build" "$root/scripts/build.sh" "${flags[@]}" -DZENTROVA_SANITIZE=address -DZENTROVA_BUILD_BENCH=OFF \
      -DZENTROVA_BUILD_E2E="$e2e"
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${labels[@]}"
    ;;
  thread)
    build="$root/build-tsan"
    # The tests whose code runs on more than one thread: the window thread beside Qt or a
    # test, the memory download worker, the simulated logger's server thread, pseudo-terminal peers,
    # the live readings handed to the chart.
    tests=(app_tests framework_tests platform_serial_tests sim_pty_tests memory_tests e2e_link_tests e2e_window_tests
           e2e_download_tests e2e_recording_tests
           cli_tests cli_process_tests zentrova_qt_tests zentrova_main_window_qt_tests chart_live_feed_tests
           zentrova_live_chart_qt_tests)
    cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" -DZENTROVA_SANITIZE=thread >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "${tests[@]}"
    # Two lanes, since most of these wait on pseudo-terminals at the line's pace: the command
    # line's process tests (the longest, by far) beside all the others, one after another.
    lane() {
      for t in "$@"; do
        exe="$(find "$build/tests" -type f -name "$t" -perm -u+x | head -n1)"
        echo "== $t (ThreadSanitizer)"
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$exe" --gtest_brief=1 || return 1
      done
    }
    logs="$(mktemp -d)"
    others=()
    for t in "${tests[@]}"; do [ "$t" = cli_process_tests ] || others+=("$t"); done
    lane cli_process_tests >"$logs/1" 2>&1 &
    first=$!
    status=0
    lane "${others[@]}" >"$logs/2" 2>&1 || status=1
    wait "$first" || status=1
    cat "$logs/2" "$logs/1"
    rm -rf "$logs"
    exit "$status"
    ;;
  *)
    echo "sanitize.sh: unknown mode '$mode' (address or thread)" >&2
    exit 2
    ;;
esac
