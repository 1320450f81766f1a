#!/usr/bin/env bash
# Starts the program on a real speech recording named on the command line and
# waits until its first analysis has finished: the recording memory holds
# edits for it that differ from the fresh result, so the program asks
# "Continue where you left off?" exactly when the analysis is in. Closes it.
# Then starts it on a half-hour recording made with sox, closes the window
# while the first analysis is still reading, and expects a clean exit within
# a few seconds.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/analyse_and_close.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

# CPU time used by the program so far, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

#---- 1. A speech recording with remembered edits ------------------------------
recording="$work/speech interview.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"

remember_edits_for "$recording"

"$program" "$recording" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }
question=$(wait_for_window '^Continue where you left off' 300)
if [ -z "$question" ]; then
    echo "the first analysis did not finish (no question about the remembered edits within 30 s)"
    exit 1
fi
echo "first analysis finished; the remembered edits are offered"

close_and_expect_clean_exit "$main" "speech recording"

#---- 2. Closing while the first analysis of a long recording runs ---------------
long="$work/long interview.wav"
sox -R -n -r 48000 -c 1 -b 8 "$long" synth 1800 pinknoise vol 0.3

"$program" "$long" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared for the long recording"; exit 1; }

# The analysis keeps a core busy while it reads: it takes a few ticks of CPU
# time within a tenth or two of a second, where an idle window takes about
# one tick a second. On a loaded machine it gets less of a core, so the ticks
# may take longer to come, up to a second.
before=$(cpu_ticks)
busy=""
for _ in $(seq 1 10); do
    sleep 0.1
    if [ $(($(cpu_ticks) - before)) -ge 4 ]; then
        busy=yes
        break
    fi
done
if [ -z "$busy" ]; then
    echo "the first analysis was not running when the window appeared ($(($(cpu_ticks) - before)) ticks in 1 s)"
    exit 1
fi

closed_at=$(date +%s%N)
close_and_expect_clean_exit "$main" "long recording, closed while analysing"
elapsed_ms=$(( ($(date +%s%N) - closed_at) / 1000000 ))
echo "closed $elapsed_ms ms after the request"
[ "$elapsed_ms" -lt 5000 ] || { echo "closing took longer than 5 s"; exit 1; }
