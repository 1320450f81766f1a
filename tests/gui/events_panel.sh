#!/usr/bin/env bash
# Starts the program on the events recording (the speech test recording with
# a low thump before a word at samples 464640-467520, a breath of airy noise
# in a pause at 408000-427200 and a harsh 2.5-4.5 kHz burst before a word at
# 229920-230880) and works as a user does, finding every control from the
# window's list of named controls: turns the Pauses off (Tools tab, Pauses
# row, its switch), then from the Tools list opens Plosives, Consonants and
# Breaths in turn and switches each on. Once the clean-up analysis has ended
# it takes a picture of the Breaths panel and exports 24-bit through the
# dialogs. numpy and scipy check the export: the breath's middle is 6 dB down
# (within 0.5 dB); under the thump the sound below 100 Hz is at least 7.5 dB
# down while the sound above 500 Hz is within 0.1 dB; in the burst the sound
# above 3 kHz is at least 2 dB down; the room tone before the first word is
# the recording sample for sample.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/events_panel.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/events_panel_failed.png" 2>/dev/null || true; cleanup' EXIT

recording="$work/talk_events.wav"
exported="$work/talk_events_vl.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-events-48k-mono.wav" "$recording"
memory=$(memory_file_for "$recording")

"$program" "$recording" >>"$log" 2>&1 &
pid=$!
watch_background

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
[ -n "$(wait_for_component toolsTab 100)" ] || { echo "the Tools tab is not showing"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true

turn_pauses_off || exit 1

# Each tool from the Tools list: its row, its panel, its switch.
for tool in plosives consonants breaths; do
    switch_tool_on "${tool}Row" "${tool}Panel/switch" "clean${tool}On=\"1\"" "$tool" || exit 1
done

wait_for_background_end
# All three still on, and the Pauses still off, as the export will have them.
for setting in cleanplosivesOn cleanconsonantsOn cleanbreathsOn; do
    memory_has "$setting=\"1\"" || { echo "$setting is no longer on before the export"; cat "$memory"; exit 1; }
done
memory_has 'bypass="1"' || { echo "the Pauses came back on before the export"; cat "$memory"; exit 1; }
grep -o 'clean[a-z]*[ABC]="[^"]*"' "$memory" | tr '\n' ' '; echo

# A picture of the Breaths panel as it is now.
read -r x y w h <<<"$(component_rect breathsPanel)"
import -window root -crop "${w}x${h}+${x}+${y}" "$out/events_panel.png" 2>/dev/null || true

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
cp "$exported" "$out/talk_events_vl.wav" 2>/dev/null || true

# Debian's python3, which has numpy and scipy (another python3 may come first on the PATH).
/usr/bin/python3 - "$recording" "$exported" "$here/support" <<'PY'
import sys
import numpy as np
from scipy.signal import butter, sosfiltfilt

sys.path.insert(0, sys.argv[3])
from wav24 import read24

rate = 48000
x, y = read24(sys.argv[1]), read24(sys.argv[2])
assert len(x) == len(y), f"length {len(y)}, recording {len(x)}"

def db(a, b):
    return 10 * np.log10(np.sum(a ** 2) / np.sum(b ** 2))

def band(s, kind, hz):
    return sosfiltfilt(butter(8, hz, kind, fs=rate, output='sos'), s)

# The breath: turned down by the reduction, 6 dB, over its middle.
a, b = 408000 + 4800, 427200 - 4800
breath = db(y[a:b], x[a:b])
print(f"breath middle: {breath:+.2f} dB")
assert abs(breath + 6.0) <= 0.5, f"the breath went {breath:+.2f} dB, not -6"

# The thump: its low band down, the voice above 500 Hz as it was.
a, b = 464640, 467520
low = db(band(y, 'lowpass', 100)[a:b], band(x, 'lowpass', 100)[a:b])
high = db(band(y, 'highpass', 500)[a:b], band(x, 'highpass', 500)[a:b])
print(f"thump: below 100 Hz {low:+.2f} dB, above 500 Hz {high:+.3f} dB")
assert low <= -7.5, f"the thump came down only {low:+.2f} dB"
assert abs(high) <= 0.1, f"the sound above 500 Hz moved {high:+.3f} dB"

# The harsh burst: its top down.
a, b = 229920, 230880
top = db(band(y, 'highpass', 3000)[a:b], band(x, 'highpass', 3000)[a:b])
print(f"burst: above 3 kHz {top:+.2f} dB")
assert top <= -2.0, f"the burst came down only {top:+.2f} dB"

# The room tone before the first word is untouched.
n = int(0.45 * rate)
changed = int(np.count_nonzero(x[:n] != y[:n]))
assert changed == 0, f"{changed} samples of the room tone before the first word changed"
print("export checked: the thump, the breath and the burst turned down, the room tone kept")
PY

close_and_expect_clean_exit "$main" "after the export"
