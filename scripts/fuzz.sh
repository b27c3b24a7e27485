#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them under AddressSanitizer for a fixed time
# (CALINDO_FUZZ_SECONDS, default 30 in all). Exits non-zero when a target finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${CALINDO_FUZZ_DIR:-${CALINDO_BUILD_DIR:-$root/build}/fuzz}
seconds=${CALINDO_FUZZ_SECONDS:-30}
# The time is shared among the targets.
targets=8
per_target=$(((seconds + targets - 1) / targets))
mkdir -p "$out/corpus"

read -r -a qt_cflags <<<"$(pkg-config --cflags Qt6Core)"
# The text cleaning reads character properties through ICU.
read -r -a qt_libs <<<"$(pkg-config --libs Qt6Core icu-uc)"
base_flags=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -I"$root" "${qt_cflags[@]}")
flags=("${base_flags[@]}" "-fsanitize=fuzzer,address")

# The call-server protocol's readers, with only the sources they need.
reader_sources=(
    pluginhost/fuzz/ProtocolReaderFuzzer.cpp
    pluginhost/CallMessages.cpp pluginhost/MessageReader.cpp pluginhost/MissedCallRecord.cpp
    pluginhost/OutgoingDeviceEntry.cpp pluginhost/ProtocolDates.cpp pluginhost/ProtocolMessage.cpp
    pluginhost/TrafficLog.cpp common/Base64Class.cpp platform/ansi/Ansi.cpp platform/ansi/PlainText.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${reader_sources[@]}" "${qt_libs[@]}" -o "$out/protocol_reader_fuzzer")

# The server link's reader: the same cutting, then what the link reads out of each message.
serverlink_sources=(
    plugins/serverlink/fuzz/ServerLinkReaderFuzzer.cpp plugins/serverlink/ServerMessageDecoder.cpp
    pluginhost/CallMessages.cpp pluginhost/MessageReader.cpp pluginhost/MissedCallRecord.cpp
    pluginhost/OutgoingDeviceEntry.cpp pluginhost/ProtocolDates.cpp pluginhost/ProtocolMessage.cpp
    pluginhost/TrafficLog.cpp common/Base64Class.cpp platform/ansi/Ansi.cpp platform/ansi/PlainText.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${serverlink_sources[@]}" "${qt_libs[@]}" -o "$out/serverlink_reader_fuzzer")

# The reverse-lookup plug-ins' page readers (the page fetch's sources only to link them).
read -r -a curl_libs <<<"$(pkg-config --libs libcurl)"
page_sources=(
    plugins/reverselookup/fuzz/PageReaderFuzzer.cpp
    plugins/reverselookup/dasoertliche/DirectoryPage.cpp plugins/reverselookup/verizonweb/ListingPage.cpp
    plugins/reverselookup/shared/PageText.cpp plugins/reverselookup/shared/HtmlEntities.cpp
    netlib/pznet/HttpClient.cpp netlib/pznet/HttpEventLoop.cpp netlib/pznet/PageFetch.cpp
    platform/ansi/Ansi.cpp platform/ansi/PlainText.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${page_sources[@]}" "${qt_libs[@]}" "${curl_libs[@]}" -o "$out/page_reader_fuzzer")

# The German directory's whole pages, up to the size the plug-in accepts: charset, references, reader.
directory_sources=(
    plugins/reverselookup/fuzz/DirectoryPageFuzzer.cpp "${page_sources[@]:1}"
)
(cd "$root" && clang++ "${flags[@]}" "${directory_sources[@]}" "${qt_libs[@]}" "${curl_libs[@]}" \
    -o "$out/directory_page_fuzzer")

# The SNTP client's check of a time server's reply.
sntp_sources=(
    netlib/pznet/fuzz/SntpReplyFuzzer.cpp netlib/pznet/SntpClient.cpp netlib/pznet/SntpUdpSocket.cpp
    netlib/pznet/NtpTimestamp.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${sntp_sources[@]}" -o "$out/sntp_reply_fuzzer")
# The settings import's .reg reader, writing into a hive of its own.
read -r -a sqlite_libs <<<"$(pkg-config --libs sqlite3)"
regfile_sources=(
    platform/registry/fuzz/RegFileFuzzer.cpp platform/registry/RegFile.cpp platform/registry/Registry.cpp
    platform/paths/Paths.cpp platform/ansi/Ansi.cpp
)
(cd "$root" && clang++ "${flags[@]}" "${regfile_sources[@]}" "${qt_libs[@]}" "${sqlite_libs[@]}" -o "$out/regfile_fuzzer")

# The call server's handlers, fed whole message sequences from several clients over loopback: the server,
# its connections, forwarding and what they use of the settings, built from their sources alone (their
# meta-objects made by moc) and compiled side by side.
read -r -a server_qt_cflags <<<"$(pkg-config --cflags Qt6Core Qt6Network Qt6Widgets)"
read -r -a server_libs <<<"$(pkg-config --libs Qt6Core Qt6Network Qt6Widgets sqlite3 icu-uc)"
moc="$(pkg-config --variable=libexecdir Qt6Core)/moc"
server_out="$out/callserver"
mkdir -p "$server_out"
for header in pluginhost/CallServer.h plugin-interfaces/OutgoingDeviceItem.h plugin-interfaces/OutgoingDeviceList.h; do
    "$moc" -I"$root" "$root/$header" -o "$server_out/moc_$(basename "$header" .h).cpp"
done
server_sources=(
    pluginhost/fuzz/CallServerFuzzer.cpp
    pluginhost/CallServer.cpp pluginhost/CConnection.cpp pluginhost/ColConnections.cpp
    pluginhost/CallForwarding.cpp pluginhost/CallMessages.cpp pluginhost/MessageReader.cpp pluginhost/SendBatch.cpp
    pluginhost/RecentLogins.cpp pluginhost/WrongPasswords.cpp pluginhost/LoginGate.cpp
    pluginhost/MissedCallRecord.cpp pluginhost/MissedCallReplay.cpp pluginhost/OutgoingDeviceEntry.cpp
    pluginhost/ProtocolDates.cpp pluginhost/ProtocolMessage.cpp pluginhost/TrafficLog.cpp pluginhost/colConnectionPlugins.cpp
    pluginhost/CConnectionPlugin.cpp plugin-interfaces/OutgoingDeviceItem.cpp plugin-interfaces/OutgoingDeviceList.cpp
    common/Base64Class.cpp common/LogFile.cpp common/RegistryWrappers.cpp common/ServerPassword.cpp common/Settings.cpp
    common/SettingPaths.cpp
    platform/ansi/Ansi.cpp platform/ansi/PlainText.cpp platform/com/ComError.cpp platform/db/ConnectionString.cpp
    platform/paths/Paths.cpp platform/paths/HomePaths.cpp
    platform/registry/RegFile.cpp platform/registry/Registry.cpp
    "$server_out/moc_CallServer.cpp" "$server_out/moc_OutgoingDeviceItem.cpp" "$server_out/moc_OutgoingDeviceList.cpp"
)
# Instrumented for the fuzzer here, its runtime linked once below.
server_flags=("${base_flags[@]}" "-fsanitize=fuzzer-no-link,address" "${server_qt_cflags[@]}")
rm -f "$server_out"/*.o
for source in "${server_sources[@]}"; do
    while (($(jobs -rp | wc -l) >= ${CALINDO_JOBS:-$(nproc)})); do wait -n; done
    object="$server_out/$(basename "$source" .cpp).o"
    (cd "$root" && clang++ "${server_flags[@]}" -c "$source" -o "$object") &
done
for job in $(jobs -p); do wait "$job"; done
clang++ "-fsanitize=fuzzer,address" "$server_out"/*.o "${server_libs[@]}" -o "$out/callserver_fuzzer"

# The address book's vCard and iCalendar reader and writer: what is read is written back and must read the
# same. Its seeds are real-sized cards (one with an inline photo), which sets the inputs' length.
vobject_sources=(platform/outlook/fuzz/VObjectFuzzer.cpp platform/outlook/VObject.cpp)
(cd "$root" && clang++ "${flags[@]}" "${vobject_sources[@]}" "${qt_libs[@]}" -o "$out/vobject_fuzzer")

# New inputs go to the build tree's corpus; the seeds in the source tree are only read.
# The fuzzer's chatter goes to a log; only a failure shows it.
# Options after the seeds go to the fuzzer.
run_fuzzer() {
    local name=$1 seeds=$2
    shift 2
    local log="$out/$name.log"
    mkdir -p "$out/corpus/$name"
    if ! "$out/$name" -max_total_time="$per_target" -print_final_stats=1 "$@" \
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
# Pages of a directory's real size; one that takes seconds is a fault, as it would hold up a call.
run_fuzzer directory_page_fuzzer plugins/reverselookup/fuzz/page-seeds -max_len=524289 -timeout=3 -rss_limit_mb=4096
run_fuzzer sntp_reply_fuzzer netlib/pznet/fuzz/seeds
run_fuzzer regfile_fuzzer platform/registry/fuzz/seeds
# The server's clients come and go in every input; what the process keeps at its end is not a leak of one.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} run_fuzzer callserver_fuzzer pluginhost/fuzz/server-seeds
run_fuzzer vobject_fuzzer platform/outlook/fuzz/seeds
