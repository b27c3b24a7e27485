#!/usr/bin/env bash
# Configures and builds into ./build (or $CALINDO_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CALINDO_BUILD_DIR:-$root/build}
jobs=${CALINDO_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$jobs"
