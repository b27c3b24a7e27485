#!/usr/bin/env bash
# Builds the call server's, the server link's and the protocol readers' tests, and the tests of the program's end
# while picture readers run (and the programs they start) with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build tree of their own, and runs them headless; then runs the main program built so once, from a fresh home
# through a call to its end by SIGTERM (scripts/sanitize-program.sh).
# Exits non-zero when a test fails, the program does not end with status 0, or a sanitizer reports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALINDO_SANITIZE_DIR:-${CALINDO_BUILD_DIR:-$root/build}/sanitize}
jobs=${CALINDO_JOBS:-$(nproc)}

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# -O1 keeps the tests quick enough and the reports' stacks whole.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALINDO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
    -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "$jobs" --target pluginhost_tests plugins_serverlink_tests common_end_tests \
    picture_end_helper calindo calindo-install calindo-tapisim

# A report ends the process with an error; the programs the end-to-end tests start report the same way. Leaks are
# not looked for: plug-in modules stay loaded on purpose, and Qt lets go of their loaders unreleased at the exit of
# every test that loads one.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build"
# The window tests of the server link need a display of their own each; their road is the same as the
# end-to-end tests' here.
labels=(-L 'pluginhost|plugins_serverlink' -LE x11)
on_a_bus() {
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
        dbus-run-session -- "$@"
    else
        "$@"
    fi
}
on_a_bus ctest --output-on-failure -j "$jobs" "${labels[@]}" "$@"
# Of the common tests only the program's end while picture readers run: a few seconds.
ctest --output-on-failure -j "$jobs" -R '^Rows/PictureReadersAtTheEnd\.' "$@"
on_a_bus bash "$root/scripts/sanitize-program.sh" "$build"
