#!/usr/bin/env bash
# Starts the program, waits for its main window, asks the window manager to
# close it, and expects a clean exit.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/support/common.sh"

"$program" >"$out/start_and_close.log" 2>&1 &
pid=$!

window=$(wait_for_main_window 200)
if [ -z "$window" ]; then
    echo "no window named 'Vellora v0.083' appeared"
    exit 1
fi

title=$(xdotool getwindowname "$window")
[ "$title" = "Vellora v0.083" ] || { echo "unexpected title: $title"; exit 1; }

close_and_expect_clean_exit "$window" "start and close"
