#!/usr/bin/env bash
# Builds Calindo and runs every test headless through CTest. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALINDO_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"

# The call server and the protocol readers under libFuzzer and AddressSanitizer.
bash "$root/scripts/fuzz.sh"

export QT_QPA_PLATFORM=offscreen
jobs=${CALINDO_JOBS:-$(nproc)}
cd "$build"
# The automation tests need a session bus; CI has none, so the run gets one of its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    dbus-run-session -- ctest --output-on-failure -j "$jobs" "$@"
else
    ctest --output-on-failure -j "$jobs" "$@"
fi
