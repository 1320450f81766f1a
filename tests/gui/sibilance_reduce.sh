#!/usr/bin/env bash
# Starts the program on a project of the sibilance fixture (the speech
# recording with six 120 ms bursts of 6-9 kHz noise mixed in after words, made
# by sox) with the Pauses off, so the export keeps the recording's timeline.
# Once the first analysis is in (the recording's memory, written once a
# second, then holds the project's settings), opens Sibilance from the Tools
# list, switches "Reduce sibilance" on and exports 24-bit with Ctrl+Shift+E (a
# "One moment" answer, while the levels above Above are still measured, is
# closed and the export asked for again). numpy checks the export: inside
# every burst the sound above 5.5 kHz is 3.5 to 8.5 dB down and the sound
# below 4 kHz within 0.1 dB, and the room tone well away from words and
# bursts is the recording sample for sample.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/sibilance_reduce.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/export.sh"
mkdir -p "$VELLORA_DATA_DIR/Sessions"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/sibilance_reduce_failed.png" 2>/dev/null || true; cleanup' EXIT

recording="$work/talk_sibilance.wav"
exported="$work/talk_sibilance_vl.wav"
bash "$(dirname "$0")/../support/make-sibilance-fixture.sh" "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"
memory=$(memory_file_for "$recording")
project="$work/show.vl"

size=$(stat -c %s "$recording")
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    "<VelloraSession path=\"$recording\" size=\"$size\" bypass=\"1\" project=\"1\"/>" >"$project"

"$program" "$project" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }

wait_until 300 memory_has 'bypass="1"' || { echo "the first analysis did not finish with the project's Pauses off"; exit 1; }
echo "the first analysis is in; the Pauses are off"
xdotool windowactivate --sync "$main" 2>/dev/null || true

# "Reduce sibilance", from the Tools list: the recording's memory says when it took.
switch_tool_on sibilanceRow sibilancePanel/reduce 'deEssOn="1"' Sibilance || exit 1

# Export; "One moment" while the levels above Above are still being measured.
export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
cp "$exported" "$out/talk_sibilance_vl.wav" 2>/dev/null || true

# Debian's python3, which has numpy (another python3 may come first on the PATH).
/usr/bin/python3 - "$recording" "$exported" "$(dirname "$0")/support" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[3])
from wav24 import read24

def band(s, lo, hi):
    f = np.fft.rfftfreq(len(s), 1.0 / 48000.0)
    p = np.abs(np.fft.rfft(s * np.hanning(len(s)))) ** 2
    return p[(f >= lo) & (f < hi)].sum()

x, y = read24(sys.argv[1]), read24(sys.argv[2])
assert len(x) == len(y), f"length {len(y)}, recording {len(x)}"

# Inside every burst (less its first and last 20 ms): the top turned down by
# the reduction (8 dB for a clearly harsh one, half for one that only just
# counts), the bottom as recorded.
for t in (1.80, 3.70, 6.15, 8.05, 12.60, 14.95):
    a, b = int(t * 48000) + 960, int((t + 0.12) * 48000) - 960
    high = 10 * np.log10(band(y[a:b], 5500, 24000) / band(x[a:b], 5500, 24000))
    low = 10 * np.log10(band(y[a:b], 20, 4000) / band(x[a:b], 20, 4000))
    print(f"burst at {t:.2f} s: above 5.5 kHz {high:+.2f} dB, below 4 kHz {low:+.3f} dB")
    assert -8.5 <= high <= -3.5, f"burst at {t} s: the top came down {high:.2f} dB"
    assert abs(low) <= 0.1, f"burst at {t} s: the bottom moved {low:.3f} dB"

# Room tone well away from words and bursts is untouched.
for a, b in ((0.0, 0.45), (4.0, 4.7), (8.4, 9.6)):
    i, j = int(a * 48000), int(b * 48000)
    changed = int(np.count_nonzero(x[i:j] != y[i:j]))
    assert changed == 0, f"{changed} samples changed in the room tone {a}-{b} s"
print("export checked: every burst turned down above Above, the rest kept")
PY

close_and_expect_clean_exit "$main" "after the export"
