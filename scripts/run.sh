#!/usr/bin/env bash
# Builds Calindo, sets up CALINDO_HOME on first use, and starts the main program.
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
    echo "No display found: starting under a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a "$build/bin/calindo" "$@"
fi
exec "$build/bin/calindo" "$@"
