#!/usr/bin/env bash
# Starts the program on "guest speaker 1.wav" of a two-microphone conversation
# made by sox (speaker A on it, speaker B on "guest speaker 2.wav" beside it;
# each microphone hears the other speaker later and quieter over its own room
# tone), so the other speaker's track is found by its name. Switches the
# Pauses off from their tab (the export then keeps the recording's timeline
# and only the bleed mute acts), opens Bleed from the Tools list, waits for
# the comparison to enable "Remove bleed", switches it on and exports 24-bit
# with Ctrl+Shift+E. numpy checks the export against both tracks: wherever B
# talks clearly while A is silent, the leak is muted (below -90 dBFS 10 ms in
# from the edges of each stretch of B's talking); A's turns are the recording
# sample for sample.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/bleed_remove.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/export.sh"
mkdir -p "$VELLORA_DATA_DIR/Sessions"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/bleed_remove_failed.png" 2>/dev/null || true; cleanup' EXIT

recording="$work/guest speaker 1.wav"
partner="$work/guest speaker 2.wav"
exported="$work/guest speaker 1_vl.wav"
bash "$(dirname "$0")/../support/make-bleed-fixture.sh" "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" \
    "$recording" "$partner"
memory=$(memory_file_for "$recording")

"$program" "$recording" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }

# Pauses off, from the Pauses tab, once the first analysis is in. The
# recording's memory then names the partner found beside the recording.
turn_pauses_off || exit 1
memory_has "bleedOther=\"$partner\"" || { echo "the partner track was not taken up"; cat "$memory"; exit 1; }
echo "the other speaker's track is $(basename "$partner")"

# Bleed, from the Tools list; "Remove bleed" is enabled once the comparison found stretches.
open_tool_panel bleedRow bleedPanel/removeBleed Bleed || exit 1
wait_until 600 is_enabled bleedPanel/removeBleed || { echo "the comparison found nothing to remove"; cat "$VELLORA_COMPONENT_MAP"; exit 1; }
set_switch bleedPanel/removeBleed on 'bleedOn="1"' || { echo "Remove bleed did not switch on"; cat "$memory"; exit 1; }
echo "Remove bleed is on"

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
cp "$exported" "$out/guest_speaker_1_vl.wav" 2>/dev/null || true

# Debian's python3, which has numpy (another python3 may come first on the PATH).
/usr/bin/python3 - "$recording" "$partner" "$exported" "$(dirname "$0")/support" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[4])
from wav24 import read24

rate = 48000
a, b, y = read24(sys.argv[1]), read24(sys.argv[2]), read24(sys.argv[3])
assert len(a) == len(y), f"length {len(y)}, recording {len(a)}"

# A talks from 0 s and 30 s, B from 15 s and 45 s, 14 s each; A hears B 50 ms late.
frame = rate // 100
def frame_db(x):
    n = len(x) // frame
    power = (x[:n * frame].reshape(n, frame) ** 2).mean(axis=1)
    return 10 * np.log10(power + 1e-20)

# Where B talks clearly: 10 ms frames of B's own track within 15 dB of its
# loud end, in B's turns; runs of at least 100 ms, as they reach A.
level = frame_db(b)
loud = np.percentile(level, 95)
talking = level >= loud - 15
runs, start = [], None
for f, t in enumerate(np.append(talking, False)):
    if t and start is None:
        start = f
    elif not t and start is not None:
        if f - start >= 10 and (start * 0.01) % 30 >= 15.0:
            runs.append((start * 0.01 + 0.05, f * 0.01 + 0.05))
        start = None
assert len(runs) >= 4, f"only {len(runs)} stretches of B talking found in B's track"

worst = -400.0
for s, e in runs:
    i, j = int((s + 0.01) * rate), int((e - 0.01) * rate)
    peak = 20 * np.log10(np.max(np.abs(y[i:j])) + 1e-12)
    before = 20 * np.log10(np.max(np.abs(a[i:j])) + 1e-12)
    worst = max(worst, peak)
    assert peak < -90, f"B's leak at {s:.2f}-{e:.2f} s: {peak:.1f} dBFS in the export ({before:.1f} recorded)"
print(f"{len(runs)} stretches of B's leak muted, loudest {worst:.1f} dBFS")

# A's own turns are untouched.
for t in (0, 30):
    i, j = t * rate, (t + 14) * rate
    changed = int(np.count_nonzero(a[i:j] != y[i:j]))
    assert changed == 0, f"{changed} samples of A's turn at {t} s changed"
print("export checked: the leak muted, A's turns as recorded")
PY

close_and_expect_clean_exit "$main" "after the export"
