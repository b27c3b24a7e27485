#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them under AddressSanitizer for a fixed time
# (CALINDO_FUZZ_SECONDS, default 30 in all). Exits non-zero when a target finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${CALINDO_FUZZ_DIR:-${CALINDO_BUILD_DIR:-$root/build}/fuzz}
seconds=${CALINDO_FUZZ_SECONDS:-30}
# The time is shared among the targets.
targets=3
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
