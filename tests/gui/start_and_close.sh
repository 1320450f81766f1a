#!/usr/bin/env bash
# Starts the program, waits for its main window, asks the window manager to
# close it, and expects a clean exit.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
export VELLORA_DATA_DIR="$(mktemp -d)"
trap 'rm -rf "$VELLORA_DATA_DIR"' EXIT

"$program" >"$out/start_and_close.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 200); do
    window=$(xdotool search --name '^Vellora v0\.083$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window named 'Vellora v0.083' appeared"
    kill "$pid" 2>/dev/null || true
    exit 1
fi

title=$(xdotool getwindowname "$window")
[ "$title" = "Vellora v0.083" ] || { echo "unexpected title: $title"; exit 1; }

wmctrl -i -c "$window"

for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within 20 s of the close request"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
exit $status
