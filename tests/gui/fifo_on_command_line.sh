#!/usr/bin/env bash
# Starts the program with a named pipe on the command line: nobody writes to
# the pipe, so reading it would block the window for ever. The program must
# tell the user "Can't open file" instead, stay responsive, and quit cleanly
# when the window manager asks it to close.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/support/common.sh"

pipe="$work/interview.wav"
mkfifo "$pipe"

"$program" "$pipe" >"$out/fifo_on_command_line.log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }

alert=$(wait_for_window "^Can't open file\$" 100)
[ -n "$alert" ] || { echo "no \"Can't open file\" alert within 10 s"; exit 1; }
echo "the pipe was refused with \"Can't open file\""

close_and_expect_clean_exit "$main" "named pipe on the command line"
