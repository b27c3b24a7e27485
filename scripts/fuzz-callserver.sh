#!/usr/bin/env bash
# Builds the call server's libFuzzer target (whole message sequences from several clients fed to a real
# CallServer over loopback) in a clang tree with AddressSanitizer, and runs it for a fixed time
# (CALINDO_FUZZ_SECONDS, default 30). Exits non-zero when it finds a crash. Slower to build than
# scripts/fuzz.sh's reader target, so it is run on its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${CALINDO_FUZZ_DIR:-${CALINDO_BUILD_DIR:-$root/build}/fuzz}
seconds=${CALINDO_FUZZ_SECONDS:-30}
mkdir -p "$out"

# The call server's handlers, fed whole message sequences over loopback: they need the server's library
# and everything below it, so a clang tree of their own is built (instrumented, without tests).
tree="$out/tree"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address \
    -DCALINDO_BUILD_TESTS=OFF -DCALINDO_BUILD_BENCH=OFF -DCALINDO_BUILD_FUZZ=ON >"$out/tree-configure.log"
cmake --build "$tree" --target callserver_fuzzer -j "${CALINDO_JOBS:-4}" >"$out/tree-build.log" ||
    { tail -n 40 "$out/tree-build.log"; exit 1; }
cp "$tree/bin/callserver_fuzzer" "$out/callserver_fuzzer"
mkdir -p "$out/server-corpus"

# New inputs go to the build tree's corpus; the seeds in the source tree are only read. The fuzzer's
# chatter goes to a log; only a failure shows it.
run() {
    local name=$1 corpus=$2 seeds=$3
    local log="$out/$name.log"
    if ! "$out/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: FAILED (log: $log)"
        exit 1
    fi
    echo "$name: no crash in ${seconds} s ($(grep -m1 -o 'Done [0-9]* runs' "$log" || echo 'runs unknown'))"
}
ASAN_OPTIONS=detect_leaks=0 run callserver_fuzzer "$out/server-corpus" "$root/pluginhost/fuzz/server-seeds"
