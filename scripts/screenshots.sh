#!/usr/bin/env bash
# Screenshots of the main window and of a call's popup on a real X server with a window manager (Xvfb and
# openbox, 1280x800 at 96 dpi), for people to look at; no test compares them.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]     (defaults: build, screenshots)
# It installs Calindo into a temporary home, starts it monitoring the first simulated line, takes the main
# window, offers a call with a long name through calindo-tapisim, takes the popup, and cleans up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/screenshots}
bin=$build/bin
for program in calindo calindo-install calindo-tapisim calindo-screenshot; do
    [ -x "$bin/$program" ] || { echo "$bin/$program is missing: build first" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v openbox >/dev/null || { echo "needs Xvfb and openbox (scripts/deps.sh)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

export CALINDO_HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -p "$CALINDO_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and writes its number when it is ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$bin/calindo-install" >/dev/null
# The installer's first simulated line.
line='ISDN Line 1'
key='HKEY_CURRENT_USER\Software\Veloran\Calindo'
printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\Options\\Devices\\%s]\r\n"Monitor"="1"\r\n\r\n[%s\\Options]\r\n"ConnectOnStart"="1"\r\n"AutoHide"="0"\r\n\r\n[%s\\Warnings]\r\n"WarnSettingsLocked"="1"\r\n\r\n[%s\\MainForm]\r\n"WindowState"="0"\r\n"Left"="1500"\r\n"Top"="1500"\r\n' \
    "$key" "$line" "$key" "$key" "$key" >"$work/shots.reg"
"$bin/calindo-install" --import "$work/shots.reg" >/dev/null

dbus-run-session -- "$bin/calindo" >"$work/calindo.log" 2>&1 &
pids+=($!)
sleep 4
"$bin/calindo-screenshot" "$out/main-window.png"
"$bin/calindo-tapisim" offer --line 0 --from 0301234567 --name "Jürgen Øster Łukasz 李雷 von und zu Langenamenhausen" --to 5551 >/dev/null
sleep 3
"$bin/calindo-screenshot" "$out/popup.png"
echo "Screenshots in $out: main-window.png, popup.png"
