#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them under AddressSanitizer for a fixed time
# (CALINDO_FUZZ_SECONDS, default 30 in all). Exits non-zero when a target finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${CALINDO_FUZZ_DIR:-${CALINDO_BUILD_DIR:-$root/build}/fuzz}
seconds=${CALINDO_FUZZ_SECONDS:-30}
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

# New inputs go to the build tree's corpus; the seeds in the source tree are only read.
# The fuzzer's chatter goes to a log; only a failure shows it.
# The time is shared out between the targets.
each=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
run() {
    local name=$1 seeds=$2
    local log="$out/$name.log"
    mkdir -p "$out/corpus/$name"
    if ! "$out/$name" -max_total_time="$each" -print_final_stats=1 \
        -artifact_prefix="$out/$name-" "$out/corpus/$name" "$root/$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: FAILED (log: $log)"
        exit 1
    fi
    echo "$name: no crash in ${each} s ($(grep -m1 -o 'Done [0-9]* runs' "$log" || echo 'runs unknown'))"
}
run protocol_reader_fuzzer pluginhost/fuzz/seeds
run serverlink_reader_fuzzer plugins/serverlink/fuzz/seeds
