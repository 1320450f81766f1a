#!/usr/bin/env bash
# Starts the program on a real speech recording named on the command line,
# drags over the waveform to select a stretch, presses G to remove it and
# Ctrl+Z to bring it back, and reads each result from the recording memory
# that the program writes once a second into VELLORA_DATA_DIR/Sessions: a
# RemoveRange after G, none after the undo. Then Ctrl+Shift+E opens the
# export window, Escape closes it, and the program is closed cleanly.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/edit_and_undo.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

recording="$work/talk.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"

memory=$(memory_file_for "$recording")

memory_has_removed_stretch() { [ -f "$memory" ] && grep -q '<RemoveRange' "$memory"; }
memory_without_removed_stretch() { [ -f "$memory" ] && ! grep -q '<RemoveRange' "$memory"; }

"$program" "$recording" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }

# The waveform, once the window has laid it out: 0:00 sits at its left edge
# and 0:15 near the right, 0 dB near the top. A drag a quarter of the way
# down (far above the threshold line) from 14 % to 26 % of its width selects
# roughly 0:02 to 0:04.
rect=$(wait_for_component waveform 100)
kill -0 "$pid" || { echo "the program ended early"; exit 1; }
[ -n "$rect" ] || { echo "the waveform never showed"; exit 1; }
read -r X Y WIDTH HEIGHT <<<"$rect"
y=$((Y + HEIGHT / 4))
x1=$((X + WIDTH * 14 / 100))
x2=$((X + WIDTH * 26 / 100))
xdotool windowactivate --sync "$main" 2>/dev/null || true

select_stretch() {
    xdotool mousemove --sync "$x1" "$y" mousedown 1
    for step in 1 2 3 4 5 6; do
        xdotool mousemove --sync $((x1 + (x2 - x1) * step / 6)) "$y"
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.2
}

# G does nothing until the first analysis is in; the memory is written
# within a second of a change, so a G that found no edit yet is tried again.
removed=""
for _ in $(seq 1 15); do
    select_stretch
    xdotool key g
    if wait_until 25 memory_has_removed_stretch; then
        removed=yes
        break
    fi
    [ ! -e "$memory" ] || { echo "the memory was written without the removed stretch"; cat "$memory"; exit 1; }
done
if [ -z "$removed" ]; then
    echo "after G the recording memory shows no removed stretch"
    exit 1
fi
echo "G removed the selection: $(grep -o '<RemoveRange[^>]*>' "$memory")"

xdotool key ctrl+z
if ! wait_until 40 memory_without_removed_stretch; then
    echo "after Ctrl+Z the recording memory still shows the removed stretch"
    cat "$memory"
    exit 1
fi
echo "Ctrl+Z brought it back: no removed stretch in the memory"

# The export shortcut reaches the window; Escape closes what it opened.
xdotool key ctrl+shift+e
export_window=$(wait_for_window '^Export$' 50)
[ -n "$export_window" ] || { echo "Ctrl+Shift+E opened no export window"; exit 1; }
xdotool key Escape
for _ in $(seq 1 30); do
    [ -z "$(xdotool search --name '^Export$' 2>/dev/null || true)" ] && break
    sleep 0.1
done
[ -z "$(xdotool search --name '^Export$' 2>/dev/null || true)" ] || { echo "Escape did not close the export window"; exit 1; }
echo "Ctrl+Shift+E opened the export window; Escape closed it"

close_and_expect_clean_exit "$main" "speech recording"
