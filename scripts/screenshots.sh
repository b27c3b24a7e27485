#!/usr/bin/env bash
# Screenshots of Calindo's windows on a real X server with a window manager (Xvfb and openbox, at 96 dpi), for
# people to look at; no test compares them. They are taken at two screen sizes, 1280x800 and 1920x1080, each
# into its own folder:
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]     (defaults: build, screenshots)
# For each size it installs Calindo into a temporary home, walks the set-up wizard through its pages
# (wizard-page-N.png), opens the contact manager on a few contacts with pictures (contactmanager.png), starts the
# main program monitoring the first simulated line (main-window.png), offers a call with a long name through
# calindo-tapisim (popup.png), and cleans up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/screenshots}
bin=$build/bin
for program in calindo calindo-install calindo-tapisim calindo-screenshot calindo-setup calindo-contactmanager; do
    [ -x "$bin/$program" ] || { echo "$bin/$program is missing: build first" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool sqlite3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
stop_started() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
    pids=()
}
cleanup() {
    stop_started
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to ten seconds for a window of this title to show; its id, or nothing.
window_titled() {
    local id=
    for _ in $(seq 50); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && break
        sleep 0.2
    done
    echo "$id"
}

shoot() {
    local size=$1
    local dir=$out/$size
    local run=$work/$size
    mkdir -p "$dir" "$run"
    export CALINDO_HOME=$run/home XDG_RUNTIME_DIR=$run/run QT_QPA_PLATFORM=xcb
    mkdir -p "$CALINDO_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

    # Xvfb picks a free display and writes its number when it is ready.
    exec 3>"$run/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
    exec 3>&-
    export DISPLAY=:$(head -n1 "$run/display")
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1

    "$bin/calindo-install" >/dev/null
    # The installer's first simulated line, monitored (the wizard's devices page goes on with it ticked).
    local line='ISDN Line 1'
    local key='HKEY_CURRENT_USER\Software\Veloran\Calindo'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\Options\\Devices\\%s]\r\n"Monitor"="1"\r\n\r\n[%s\\Options]\r\n"ConnectOnStart"="1"\r\n"AutoHide"="0"\r\n\r\n[%s\\Warnings]\r\n"WarnSettingsLocked"="1"\r\n\r\n[%s\\MainForm]\r\n"WindowState"="0"\r\n"Left"="1500"\r\n"Top"="1500"\r\n' \
        "$key" "$line" "$key" "$key" "$key" >"$run/shots.reg"
    "$bin/calindo-install" --import "$run/shots.reg" >/dev/null

    # The wizard, page by page along the single-machine road; it is closed before its last Next writes anything.
    "$bin/calindo-setup" >"$run/setup.log" 2>&1 &
    local wizard=$!
    local window
    window=$(window_titled "Calindo - Setup wizard")
    if [ -n "$window" ]; then
        sleep 1
        # Seven pages, and the question the contacts page asks on its way out (Alt+N answers it "No").
        for page in 1 2 3 4 5 6 7 8; do
            "$bin/calindo-screenshot" "$dir/wizard-page-$page.png"
            [ "$page" = 8 ] && break
            xdotool windowactivate --sync "$window" key --window "$window" alt+n 2>/dev/null || true
            sleep 1
        done
    else
        echo "$size: the wizard did not show (log: $run/setup.log)" >&2
    fi
    kill "$wizard" 2>/dev/null || true
    wait "$wizard" 2>/dev/null || true

    # A few contacts, the first by last name without a picture, the others with the shipped one.
    local picture=$CALINDO_HOME/data/user.bmp
    sqlite3 "$CALINDO_HOME/data/contacts.mdb" \
        "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate, TelCompany, Mobile, Picture) VALUES
           ('{S1}', 'Ann', 'Abel', '0301234567', '+49 30 98765432', NULL, NULL),
           ('{S2}', 'Bo', 'Brandt', '+49 30 1234567', '0401234567', '01701234567', readfile('$picture')),
           ('{S3}', 'Cy', 'Cole', '0891234567', NULL, '+44 20 79460000', readfile('$picture')),
           ('{S4}', 'Di', 'Dahl', '+1 212 5550123', '0221234567', NULL, readfile('$picture'));"
    "$bin/calindo-contactmanager" >"$run/contactmanager.log" 2>&1 &
    local manager=$!
    if [ -n "$(window_titled "Calindo - ContactManager")" ]; then
        sleep 1
        "$bin/calindo-screenshot" "$dir/contactmanager.png"
    else
        echo "$size: the contact manager did not show (log: $run/contactmanager.log)" >&2
    fi
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true

    dbus-run-session -- "$bin/calindo" >"$run/calindo.log" 2>&1 &
    pids+=($!)
    sleep 4
    "$bin/calindo-screenshot" "$dir/main-window.png"
    "$bin/calindo-tapisim" offer --line 0 --from 0301234567 --name "Jürgen Øster Łukasz 李雷 von und zu Langenamenhausen" --to 5551 >/dev/null
    sleep 3
    "$bin/calindo-screenshot" "$dir/popup.png"
    stop_started
    echo "Screenshots in $dir: $(cd "$dir" && ls | tr '\n' ' ')"
}

shoot 1280x800
shoot 1920x1080
