#!/usr/bin/env bash
# Starts the program on the clicks recording (the speech test recording with
# single-sample spikes of 0.8 at samples 96000 and 264000) and works as a user
# does, finding every control from the window's list of named controls:
# turns the Pauses off (Tools tab, Pauses row, its switch), opens the Tools
# list again, the Clicks row and its panel, and switches "Repair clicks" on
# once the clean-up analysis has ended. Ctrl+Z right after that click in the
# panel must reach the window (the repair goes off again in the recording's
# memory) and Ctrl+Y brings it back. The headphones, which work once the
# clean-up analysis has found clicks, tell when that is. Takes a picture of the panel, exports
# 24-bit through the dialogs and checks the export with numpy: both spikes
# are gone, and everything else is the recording sample for sample, apart
# from a few stretches shorter than 5 ms each.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/clicks_panel.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/export.sh"
source "$(dirname "$0")/support/clicks.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/clicks_panel_failed.png" 2>/dev/null || true; cleanup' EXIT

recording="$work/talk_clicks.wav"
exported="$work/talk_clicks_vl.wav"
make_clicks_recording "$recording"
memory=$(memory_file_for "$recording")

"$program" "$recording" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
[ -n "$(wait_for_component toolsTab 100)" ] || { echo "the Tools tab is not showing"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true

turn_pauses_off || exit 1

# The Tools list again, the Clicks row, its panel.
open_tool_panel clicksRow clicksPanel/switch Clicks || exit 1

# The headphones take clicks once clicks were found: on, then off again.
set_switch clicksPanel/listen on || { echo "the headphones never came on: no clicks found"; exit 1; }
set_switch clicksPanel/listen off || { echo "the headphones did not go off"; exit 1; }
echo "clicks found: the headphones went on and off"

# "Repair clicks" on; a shortcut straight after the click still reaches the
# window. Ctrl+Z first makes the switch its own undo step, then takes it
# back; each key is pressed once, as a second one would go a step further.
set_switch clicksPanel/switch on 'cleanclicksOn="1"' || { echo "Repair clicks did not switch on"; cat "$memory"; exit 1; }
echo "Repair clicks is on"
not_repairing() { switch_is clicksPanel/switch off && ! memory_has 'cleanclicksOn="1"'; }
repairing() { switch_is clicksPanel/switch on && memory_has 'cleanclicksOn="1"'; }
xdotool key ctrl+z
wait_until 300 not_repairing || { echo "Ctrl+Z after a click in the panel did not undo"; cat "$memory"; exit 1; }
xdotool key ctrl+y
wait_until 300 repairing || { echo "Ctrl+Y did not bring Repair clicks back"; cat "$memory"; exit 1; }
memory_has 'bypass="1"' || { echo "Ctrl+Z or Ctrl+Y brought the Pauses back"; cat "$memory"; exit 1; }
echo "Ctrl+Z and Ctrl+Y reached the window after a click in the panel"

# A picture of the panel as it is now.
read -r x y w h <<<"$(component_rect clicksPanel)"
import -window root -crop "${w}x${h}+${x}+${y}" "$out/clicks_panel.png" 2>/dev/null || true

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
check_clicks_repaired "$recording" "$exported"

close_and_expect_clean_exit "$main" "after the export"
