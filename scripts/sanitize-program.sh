#!/usr/bin/env bash
# Runs the main program of a build tree once as a user would: on a fresh home it monitors a simulated line, takes a
# call, has its window brought forward by a second start, and is ended with SIGTERM. Fails when the program does not end with status 0, or when anything on its error
# output is a sanitizer's report. Usage: sanitize-program.sh BUILD_DIR
set -euo pipefail
bin=$(cd "${1:?the build tree}" && pwd)/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/calindo-sanitize-program.XXXXXX")
pid=
err=$work/calindo.err

cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "sanitize-program: $*" >&2
    if [ -s "$err" ]; then
        echo "--- calindo's error output:" >&2
        cat "$err" >&2
    fi
    exit 1
}

# Each wait ends as soon as what it waits for has come; its limit is only there to end a run that hangs, and is far
# beyond what a machine under load takes.
limit=300
running() { kill -0 "$pid" 2>/dev/null; }
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        running || fail "calindo ended before $what"
        ((SECONDS < deadline)) || fail "no $what within ${limit} s"
        sleep 0.1
    done
}

export CALINDO_HOME=$work/home
export XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -m 0700 "$XDG_RUNTIME_DIR"
log=$CALINDO_HOME/data/protocol.log

# A fresh home that monitors the first simulated line from the start, logs, and asks nothing of anyone.
"$bin/calindo-install" >/dev/null
cat >"$work/settings.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Veloran\Calindo]
"Log"="1"
"Look4Update"="0"

[HKEY_CURRENT_USER\Software\Veloran\Calindo\Options]
"ConnectOnStart"="1"

[HKEY_CURRENT_USER\Software\Veloran\Calindo\Options\Devices\ISDN Line 1]
"Monitor"="1"

[HKEY_CURRENT_USER\Software\Veloran\Calindo\Warnings]
"WarnSettingsLocked"="1"
EOF
"$bin/calindo-install" --import "$work/settings.reg" >/dev/null

"$bin/calindo" 2>"$err" &
pid=$!

tapisim() { "$bin/calindo-tapisim" --pid "$pid" "$@"; }
line_open() { tapisim lines 2>/dev/null | grep -q $'^0\tISDN Line 1\topen$'; }
wait_for "open line" line_open

call=$(tapisim offer --line 0 --from 0301234567 --name "Ann Example" --to 5551)
[ -n "$call" ] || fail "the call was not offered"
tapisim idle --call "$call" >/dev/null
call_taken() { [ -f "$log" ] && grep -q "Disconnected call from" "$log"; }
wait_for "call in the log" call_taken

# A second start brings the window forward and ends: the program then ends with its window shown.
second=0
timeout "$limit" "$bin/calindo" 2>"$work/second.err" || second=$?
if grep -qE 'runtime error|Sanitizer' "$work/second.err"; then
    cat "$work/second.err" >&2
    fail "a sanitizer reported in the second start (status $second)"
fi
[ "$second" -eq 0 ] || fail "the second start ended with status $second: $(cat "$work/second.err")"

kill -TERM "$pid"
ended() { ! running; }
deadline=$((SECONDS + limit))
until ended; do
    ((SECONDS < deadline)) || fail "calindo did not end within ${limit} s of SIGTERM"
    sleep 0.1
done
status=0
wait "$pid" || status=$?
pid=
if grep -qE 'runtime error|Sanitizer' "$err"; then
    fail "a sanitizer reported (status $status)"
fi
[ "$status" -eq 0 ] || fail "calindo ended with status $status"
echo "sanitize-program: calindo took a call and ended with status 0, without a report"
