#!/usr/bin/env bash
# Starts the program, waits for its main window, finds its play button in the
# list of where the controls are, asks the window manager to close it, and
# expects a clean exit.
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

# The controls scripts click are listed where they are, inside the window.
eval "$(xdotool getwindowgeometry --shell "$window")"
rect=$(wait_for_component play 100)
[ -n "$rect" ] || { echo "the play button is not in the component map"; exit 1; }
read -r px py pw ph <<<"$rect"
if [ "$px" -lt "$X" ] || [ "$py" -lt "$Y" ] || [ $((px + pw)) -gt $((X + WIDTH)) ] || [ $((py + ph)) -gt $((Y + HEIGHT)) ]; then
    echo "the play button ($rect) lies outside the window ($X $Y $WIDTH $HEIGHT)"
    exit 1
fi

close_and_expect_clean_exit "$window" "start and close"
