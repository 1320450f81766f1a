#!/usr/bin/env bash
# Starts the program on a project whose recording is a copy of the speech
# test recording, with the Pauses off, and waits for the clean-up analysis
# to end. The project has the EQ set by hand with no bands, and off. Opens
# the EQ from the tools list, switches it on and double-clicks
# its chart at 1 kHz and +6 dB (the point worked out from the chart's
# rectangle in the window's list of controls and the chart's axes: 20 Hz to
# 20 kHz in equal steps per octave, +-12 dB about the middle) once, with the
# pointer left still afterwards: the window must take both clicks by itself.
# The recording's memory must then hold one band, a bell near there, set by
# hand, and the EQ must still be on. Exports through the dialogs; numpy and
# scipy check the export against the recording: in every third octave from
# 200 Hz to 8 kHz the level changed by the bell's analogue response
# (scipy.signal.freqs) over that third octave, weighted by the recording's
# own spectrum, within 0.5 dB.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/eq_band_export.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/eq_band_export_failed.png" 2>/dev/null || true; cleanup' EXIT

use_speech_copy

no_bands=$(printf '0%.0s,' $(seq 1 43))0
open_speech_project "cleanmushManual=\"1\" cleanmushValues=\"$no_bands\""

# The EQ's row in the tools list opens its panel; its switch turns it on.
switch_tool_on mushRow mushPanel/switch 'cleanmushOn="1"' EQ || exit 1

# The band in the memory: "kind frequency Q gain" of every group of four of
# cleanmushValues whose kind is 1 to 11 (in use), one line each.
bands_in_memory() {
    grep -o 'cleanmushValues="[^"]*"' "$memory" 2>/dev/null | cut -d'"' -f2 | tr ',' '\n' | paste -d' ' - - - - \
        | awk '{ k = int($1 + ($1 < 0 ? -0.5 : 0.5)); if (k < 0) k = -k; if (k >= 1 && k <= 11) print }'
}
band_added() { memory_has 'cleanmushManual="1"' && [ -n "$(bands_in_memory)" ]; }
if band_added || component_is_on mushPanel/band1; then
    echo "the EQ holds bands before any was added:"; bands_in_memory; exit 1
fi

# 1 kHz at +6 dB on the chart: the chart spans 20 Hz to 20 kHz in equal
# steps per octave and +-12 dB about its middle.
rect=$(wait_for_component mushPanel/chart 100)
[ -n "$rect" ] || { echo "no chart is showing in the EQ's panel"; exit 1; }
read -r cx cy cw ch <<<"$rect"
target=$(python3 -c '
import math, sys
x, y, w, h = map(float, sys.argv[1:5])
print(round(x + w * math.log(1000 / 20) / math.log(1000)), round(y + h / 2 - 6 / 12 * h / 2))' "$cx" "$cy" "$cw" "$ch")
read -r tx ty <<<"$target"

# The double-click is made once, and the pointer then stays still: both
# clicks must be taken without the help of another event from the display
# (a second double-click on the band would take its gain back to 0).
before=$(clicks_taken)
started=$SECONDS
xdotool mousemove --sync "$tx" "$ty" click --repeat 2 --delay 80 1
wait_until 1200 clicks_past $((before + 1)) ||
    { echo "the double-click on the chart at $target was not taken within 2 minutes"; exit 1; }
echo "the double-click was taken within $((SECONDS - started)) s"
wait_until 100 component_is_on mushPanel/band1 || { echo "a double-click on the chart at $target added no band"; exit 1; }
wait_until 300 band_added || { echo "the band added is not in the recording's memory"; cat "$memory"; exit 1; }
echo "chart $rect, double-clicked at $target; bands in the memory: $(bands_in_memory | tr '\n' ';')"
band=$(bands_in_memory)
[ "$(wc -l <<<"$band")" -eq 1 ] || { echo "more than one band is in use"; exit 1; }
component_is_on mushPanel/switch && memory_has 'cleanmushOn="1"' ||
    { echo "the EQ went off after the band was added:"; grep -o 'cleanmush[A-Za-z]*="[^"]*"' "$memory"; exit 1; }

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
echo "report: $(cat "$work/export_report.txt" 2>/dev/null)"
grep -qF "EQ applied" "$work/export_report.txt" ||
    { echo "the report does not name the EQ"; grep -o 'cleanmush[A-Za-z]*="[^"]*"' "$memory"; exit 1; }

/usr/bin/python3 - "$recording" "$exported" "$here/support" $band <<'PY'
import sys
import numpy as np
from scipy import signal
sys.path.insert(0, sys.argv[3])
from wav24 import read24

original, exported = read24(sys.argv[1]), read24(sys.argv[2])
assert len(exported) == len(original), f"length {len(exported)}, recording {len(original)}"
kind, hz, q, gain = (float(v) for v in sys.argv[4:8])
assert round(kind) == 1, f"the band added is of kind {kind}, not a bell"
assert abs(np.log2(hz / 1000)) <= 0.05, f"the bell is at {hz:.0f} Hz, not near 1 kHz"
assert abs(gain - 6) <= 0.3, f"the bell's gain is {gain:.1f} dB, not near +6"
print(f"bell at {hz:.1f} Hz, Q {q:.2f}, {gain:+.1f} dB")

# The analogue peaking prototype: centre gain 10^(gain/20), bandwidth from Q.
a = 10 ** (gain / 40)
w0 = 2 * np.pi * hz
rate = 48000
f = np.fft.rfftfreq(len(original), 1 / rate)
_, response = signal.freqs([1, w0 * a / q, w0 ** 2], [1, w0 / (a * q), w0 ** 2], worN=2 * np.pi * np.maximum(f, 1e-3))
power = np.abs(np.fft.rfft(original)) ** 2
power_out = np.abs(np.fft.rfft(exported)) ** 2

worst = 0.0
for n in range(-7, 10):  # third octaves from 200 Hz to 8 kHz about 1 kHz
    centre = 1000 * 2 ** (n / 3)
    inside = (f >= centre * 2 ** (-1 / 6)) & (f < centre * 2 ** (1 / 6))
    expected = 10 * np.log10(np.sum(power[inside] * np.abs(response[inside]) ** 2) / np.sum(power[inside]))
    measured = 10 * np.log10(np.sum(power_out[inside]) / np.sum(power[inside]))
    worst = max(worst, abs(measured - expected))
    print(f"{centre:7.0f} Hz: expected {expected:+.2f} dB, measured {measured:+.2f} dB")
    assert abs(measured - expected) <= 0.5, f"the third octave at {centre:.0f} Hz missed the bell by {measured - expected:+.2f} dB"
print(f"export checked: every third octave follows the bell within {worst:.2f} dB")
PY

close_and_expect_clean_exit "$main" "after the export"
