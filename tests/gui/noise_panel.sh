#!/usr/bin/env bash
# Starts the program on the noisy recording (the speech test recording with
# pink noise 25 dB under the words) with a Noise reduction of 14 dB kept in
# the settings file from an earlier run, and works as a user does, finding
# every control from the window's list of named controls: turns the Pauses
# off (Tools tab, Pauses row, its switch), opens the Tools list again, the
# Noise row and its panel, and switches "Reduce noise" on once the clean-up
# analysis has ended. The headphones go on and off. Exports 24-bit through
# the dialogs; the report names the noise reduction, and numpy finds the
# pauses down by the 14 dB and the words' band as recorded.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/noise_panel.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/noise.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/noise_panel_failed.png" 2>/dev/null || true; cleanup' EXIT

recording="$work/talk_noise.wav"
exported="$work/talk_noise_vl.wav"
make_noise_recording "$recording"
memory=$(memory_file_for "$recording")

# The reduction set in an earlier run: the program keeps it in its settings file.
reduction=14
mkdir -p "$VELLORA_DATA_DIR"
cat >"$VELLORA_DATA_DIR/Vellora.settings" <<EOF2
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="cleannoiseA" val="$reduction"/>
</PROPERTIES>
EOF2

"$program" "$recording" >>"$log" 2>&1 &
pid=$!
watch_background

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
sleep 1
xdotool windowactivate --sync "$main" 2>/dev/null || true

turn_pauses_off || exit 1

# The Tools list again, the Noise row, its panel; the analysis has learned the noise.
click_until_showing toolsTab noiseRow || { echo "the Tools tab did not bring the tools list back"; exit 1; }
click_until_showing noiseRow noisePanel/switch || { echo "the Noise panel did not open"; exit 1; }
wait_for_background_end

# The headphones (the pauses alone) on and off again, each click made only
# once the last one was taken and the switch still shows the other state.
set_switch noisePanel/listen on || { echo "the Noise headphones did not come on"; exit 1; }
set_switch noisePanel/listen off || { echo "the Noise headphones did not go off"; exit 1; }
echo "the Noise headphones went on and off"

set_switch noisePanel/switch on 'cleannoiseOn="1"' || { echo "Reduce noise did not switch on"; cat "$memory"; exit 1; }
memory_has "cleannoiseA=\"$reduction.0\"" || { echo "the memory does not hold the $reduction dB"; cat "$memory"; exit 1; }
echo "Reduce noise is on at $reduction dB"

# Nothing else moved on the way: the Pauses still off, the threshold still the one picked for this recording.
memory_has 'bypass="1"' && memory_has 'auto="1"' || { echo "the Pauses or the threshold changed"; cat "$memory"; exit 1; }
echo "the Pauses off, the picked $(grep -o 'threshold="[^"]*"' "$memory")"

# A picture of the panel as it is now.
read -r x y w h <<<"$(component_rect noisePanel)"
import -window root -crop "${w}x${h}+${x}+${y}" "$out/noise_panel.png" 2>/dev/null || true

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
echo "report: $(cat "$work/export_report.txt" 2>/dev/null)"
grep -qF "Reducing noise by up to $reduction.0 dB" "$work/export_report.txt" \
    || { echo "the report does not name the noise reduction of $reduction dB"; exit 1; }

cp "$exported" "$out/noise_panel_vl.wav" 2>/dev/null || true
check_noise_reduced "$recording" "$exported" "$reduction"

close_and_expect_clean_exit "$main" "after the export"
