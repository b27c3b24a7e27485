#!/usr/bin/env bash
# Builds Calindo and runs every test headless through CTest. Exits non-zero on any failure. Says how long each step
# took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALINDO_BUILD_DIR:-$root/build}

# Runs a step and says how long it took.
step() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "test.sh: $name took $((SECONDS - start)) s"
}

bash "$root/scripts/deps.sh"
step build bash "$root/scripts/build.sh"

# The call server and the protocol readers under libFuzzer and AddressSanitizer.
step fuzz bash "$root/scripts/fuzz.sh"

# The call server's, the server link's and the protocol readers' tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build tree of their own.
step "sanitizer tests" bash "$root/scripts/sanitize.sh"

export QT_QPA_PLATFORM=offscreen
jobs=${CALINDO_JOBS:-$(nproc)}
cd "$build"
# The automation tests need a session bus; CI has none, so the run gets one of its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    step ctest dbus-run-session -- ctest --output-on-failure -j "$jobs" "$@"
else
    step ctest ctest --output-on-failure -j "$jobs" "$@"
fi
