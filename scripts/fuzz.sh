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

# New inputs go to the build tree's corpus; the seeds in the source tree are only read.
# The fuzzer's chatter goes to a log; only a failure shows it.
log="$out/protocol_reader_fuzzer.log"
if ! "$out/protocol_reader_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" "$root/pluginhost/fuzz/seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "protocol_reader_fuzzer: FAILED (log: $log)"
    exit 1
fi
echo "protocol_reader_fuzzer: no crash in ${seconds} s ($(grep -m1 -o 'Done [0-9]* runs' "$log" || echo 'runs unknown'))"
