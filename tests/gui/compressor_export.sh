#!/usr/bin/env bash
# Starts the program on a project whose recording is a copy of the speech
# test recording, with the Pauses off and the compressor set by hand but
# switched off: its threshold 10 dB under the words' typical 10 ms RMS level,
# ratio 4, a hard knee and a look-ahead of 5 ms. Opens the Compressor from
# the tools list and switches it on in its panel, exports through the
# dialogs, waits for "Saved and checked" and reads the compressor's line in
# the report; then checks the export with numpy: 10 ms frames more than 0.5 s
# from any frame over the threshold are unchanged within 0.05 dB, and the
# loudest 5 % of the frames come down by the static curve's amount at their
# level within 2 dB.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/compressor_export.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"

use_speech_copy

# The words: the 10 ms frames within 40 dB of the loudest; their typical
# level is the median of the frames' RMS levels.
threshold=$(/usr/bin/python3 - "$recording" "$here/support" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[2])
from wav24 import read24
x = read24(sys.argv[1])
frames = x[:len(x) // 480 * 480].reshape(-1, 480)
db = 10 * np.log10(np.mean(frames ** 2, axis=1) + 1e-20)
words = db[db > db.max() - 40]
print(f"{np.median(words) - 10:.1f}")
PY
)
echo "threshold $threshold dB"

# threshold, ratio, knee, attack, release, output, dry/wet, look-ahead, RMS,
# automatic make-up, expand, log envelope
open_speech_project "cleancompressorOn=\"0\" cleancompressorManual=\"1\" cleancompressorValues=\"$threshold,4,0,5,150,0,100,5,1,0,0,0\""

# The Compressor's row in the tools list opens its panel; its switch turns it on.
switch_tool_on compressorRow compressorPanel/switch 'cleancompressorOn="1"' Compressor || exit 1

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }

echo "report: $(cat "$work/export_report.txt" 2>/dev/null)"
grep -qF "Compressing at $threshold dB, 4.0:1" "$work/export_report.txt" \
    || { echo "the report does not name the compressor at $threshold dB, 4.0:1"; exit 1; }

/usr/bin/python3 - "$recording" "$exported" "$threshold" "$here/support" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[4])
from wav24 import frame_levels_db, read24

original, exported = read24(sys.argv[1]), read24(sys.argv[2])
threshold = float(sys.argv[3])
ratio = 4.0
assert len(exported) == len(original), f"length {len(exported)}, recording {len(original)}"

before, after = frame_levels_db(original), frame_levels_db(exported)
change = after - before

# Far from anything over the threshold the compressor is at rest. Frames of
# near silence, where the 24-bit rounding of the export shows, are left out.
over = before > threshold
near = np.convolve(over.astype(float), np.ones(101), mode='same') > 0
quiet = ~near & (before > -90)
assert quiet.sum() >= 50, f"only {quiet.sum()} frames far from the loud ones"
worst = np.abs(change[quiet]).max()
print(f"{quiet.sum()} frames at rest: largest change {worst:.4f} dB")
assert worst <= 0.05, f"a frame far from the loud ones changed by {worst:.3f} dB"

# The loudest 5 % come down by (level - threshold) x (1 - 1 / ratio).
loud = before >= np.percentile(before, 95)
expected = -(before[loud] - threshold) * (1 - 1 / ratio)
error = change[loud] - expected
print(f"{loud.sum()} loudest frames: expected {expected.mean():+.2f} dB on average, "
      f"measured {change[loud].mean():+.2f} dB, largest miss {np.abs(error).max():.2f} dB")
assert np.abs(error).max() <= 2.0, f"a loud frame missed the curve by {np.abs(error).max():.2f} dB"
print("export checked: quiet stretches untouched, the loudest words brought down by the curve")
PY

close_and_expect_clean_exit "$main" "after the export"
