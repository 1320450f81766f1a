#!/usr/bin/env bash
# Starts the program on a recording whose name holds a Latin-1 byte that
# isn't UTF-8 ("Preis 10" then 0x80, as old archives and USB sticks hold such
# names), named on the command line. The framework reads such an argument as
# text that ends at that byte, yet copies all of it into the room it made for
# the shorter text: the longer the name after the byte, the further past. So
# the framework is handed the name's readable stand-in, and the program opens
# the file of the name's own bytes: it lands in the recent list byte for byte
# (the settings keep its bytes escaped), and the program quits cleanly.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/support/common.sh"

name_after_the_byte=" - the whole interview with the mayor, second take"
recording="$work/Preis 10"$'\x80'"$name_after_the_byte.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"
settings="$VELLORA_DATA_DIR/Vellora.settings"

"$program" "$recording" >"$out/latin1_name_on_command_line.log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }

listed() { [ -f "$settings" ] && grep -qF "Preis 10%80$name_after_the_byte.wav" "$settings"; }
wait_until 300 listed || { echo "the recording was not opened (its bytes are not in the recent list within 30 s)"; exit 1; }
echo "the recording of the name's own bytes was opened and listed"

close_and_expect_clean_exit "$main" "Latin-1 name on the command line"
