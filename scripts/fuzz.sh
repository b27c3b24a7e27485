#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them under AddressSanitizer for a fixed time
# (CALINDO_FUZZ_SECONDS, default 40 in all). Exits non-zero when a target finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${CALINDO_FUZZ_DIR:-${CALINDO_BUILD_DIR:-$root/build}/fuzz}
seconds=${CALINDO_FUZZ_SECONDS:-40}
# The time is shared among the targets.
targets=4
per_target=$(((seconds + targets - 1) / targets))
mkdir -p "$out/corpus"

read -r -a qt_cflags <<<"$(pkg-config --cflags Qt6Core)"
read -r -a qt_libs <<<"$(pkg-config --libs Qt6Core)"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address -fno-omit-frame-pointer -I"$root" "${qt_cflags[@]}")

# The call-server protocol's readers, with only the sources they need.
reader_sources=(
    pluginhost/fuzz/ProtocolReaderFuzzer.cpp
    pluginhost/CallMessages.cpp pluginhost/MessageReader.cpp pluginhost/MissedCallRecord.cpp
    pluginhost/OutgoingDeviceEntry.cpp pluginhost/ProtocolDates.cpp pluginhost/ProtocolMessage.cpp
    pluginhost/TrafficLog.cpp common/Base64Class.cpp platform/ansi/Ansi.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${reader_sources[@]}" "${qt_libs[@]}" -o "$out/protocol_reader_fuzzer")

# The server link's reader: the same cutting, then what the link reads out of each message.
serverlink_sources=(
    plugins/serverlink/fuzz/ServerLinkReaderFuzzer.cpp plugins/serverlink/ServerMessageDecoder.cpp
    pluginhost/CallMessages.cpp pluginhost/MessageReader.cpp pluginhost/MissedCallRecord.cpp
    pluginhost/OutgoingDeviceEntry.cpp pluginhost/ProtocolDates.cpp pluginhost/ProtocolMessage.cpp
    common/Base64Class.cpp platform/ansi/Ansi.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${serverlink_sources[@]}" "${qt_libs[@]}" -o "$out/serverlink_reader_fuzzer")

# The reverse-lookup plug-ins' page readers (the page fetch's sources only to link them).
read -r -a curl_libs <<<"$(pkg-config --libs libcurl)"
page_sources=(
    plugins/reverselookup/fuzz/PageReaderFuzzer.cpp
    plugins/reverselookup/dasoertliche/DirectoryPage.cpp plugins/reverselookup/verizonweb/ListingPage.cpp
    netlib/pznet/HttpClient.cpp netlib/pznet/PageFetch.cpp platform/ansi/Ansi.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${page_sources[@]}" "${qt_libs[@]}" "${curl_libs[@]}" -o "$out/page_reader_fuzzer")

# The call server's handlers, fed whole message sequences from several clients over loopback: they need
# the server's library and everything below it, so a clang tree of their own is built (instrumented,
# without tests or benchmarks; ccache when there is one).
tree="$out/tree"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_C_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address \
    -DCALINDO_BUILD_TESTS=OFF -DCALINDO_BUILD_BENCH=OFF -DCALINDO_BUILD_FUZZ=ON >"$out/tree-configure.log" ||
    { tail -n 40 "$out/tree-configure.log"; exit 1; }
cmake --build "$tree" --target callserver_fuzzer -j "${CALINDO_JOBS:-4}" >"$out/tree-build.log" ||
    { tail -n 40 "$out/tree-build.log"; exit 1; }
cp "$tree/bin/callserver_fuzzer" "$out/callserver_fuzzer"

# New inputs go to the build tree's corpus; the seeds in the source tree are only read.
# The fuzzer's chatter goes to a log; only a failure shows it.
run_fuzzer() {
    local name=$1 seeds=$2
    local log="$out/$name.log"
    mkdir -p "$out/corpus/$name"
    if ! "$out/$name" -max_total_time="$per_target" -print_final_stats=1 \
        -artifact_prefix="$out/" "$out/corpus/$name" "$root/$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: FAILED (log: $log)"
        exit 1
    fi
    echo "$name: no crash in ${per_target} s ($(grep -m1 -o 'Done [0-9]* runs' "$log" || echo 'runs unknown'))"
}
run_fuzzer protocol_reader_fuzzer pluginhost/fuzz/seeds
run_fuzzer serverlink_reader_fuzzer plugins/serverlink/fuzz/seeds
run_fuzzer page_reader_fuzzer plugins/reverselookup/fuzz/seeds
# Leak checking is off for the call server: Qt keeps caches for the process's life.
ASAN_OPTIONS=detect_leaks=0 run_fuzzer callserver_fuzzer pluginhost/fuzz/server-seeds
