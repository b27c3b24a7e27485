#!/usr/bin/env bash
# Builds Calindo, sets up CALINDO_HOME on first use, runs the set-up wizard until it has once finished, and starts
# the main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALINDO_BUILD_DIR:-$root/build}

bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"

home=${CALINDO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/calindo}
if [ ! -f "$home/registry.db" ]; then
    "$build/bin/calindo-install"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under a virtual X server (xvfb-run), without the set-up wizard." >&2
    exec xvfb-run -a "$build/bin/calindo" "$@"
fi
# As an installer ends: on a home whose set-up wizard never finished, the wizard comes first (it ends at once on any
# other), and Calindo then starts listening on what it chose. Calindo starts however the wizard ended.
# Offscreen, nobody could answer it.
if [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    "$build/bin/calindo-setup" --first-run || echo "The set-up wizard ended with status $?; starting Calindo." >&2
fi
exec "$build/bin/calindo" "$@"
