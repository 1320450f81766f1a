#!/usr/bin/env bash
# Starts the program on a project whose recording has two clicks (the speech
# test recording with single-sample spikes of 0.8 at samples 96000 and
# 264000), with the Pauses off and Clicks on. Waits for the clean-up analysis
# to run on its background thread and end, exports with Ctrl+Shift+E through
# the Export dialog (24-bit, the default) and the file dialog, waits for
# "Saved and checked", and checks the export with numpy: both spikes are gone,
# and everything else is the recording sample for sample, apart from a few
# stretches shorter than 5 ms each.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/clicks_from_project.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/export.sh"
source "$(dirname "$0")/support/background.sh"

recording="$work/talk_clicks.wav"
exported="$work/talk_clicks_vl.wav"
project="$work/show.vl"

# The clicks recording, made as the shared fixture is: spikes written into
# the samples, then back to 24 bits.
sox "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" -t f32 -c 1 "$work/raw.f32"
python3 - "$work/raw.f32" <<'PY'
import sys, array
a = array.array('f'); a.frombytes(open(sys.argv[1], 'rb').read())
for at in (96000, 264000):
    a[at] = 0.8
open(sys.argv[1], 'wb').write(a.tobytes())
PY
sox -t f32 -r 48000 -c 1 "$work/raw.f32" -b 24 "$recording"

size=$(stat -c %s "$recording")
cat >"$project" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" bypass="1" cleanclicksOn="1" project="1"/>
EOF

"$program" "$project" >>"$log" 2>&1 &
pid=$!

watch_background

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
wait_for_background_end

# Export through the dialogs, saving under the proposed name (the
# recording's, with "_vl").
export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }

# Debian's python3, which has numpy (another python3 may come first on the PATH).
/usr/bin/python3 - "$recording" "$exported" "$(dirname "$0")/support" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[3])
from wav24 import read24

recording, exported = read24(sys.argv[1]), read24(sys.argv[2])
assert len(exported) == len(recording), f"length {len(exported)}, recording {len(recording)}"

# Both spikes are gone: what is left is far below the 0.8 of the spike.
for at in (96000, 264000):
    neighbours = np.concatenate([recording[at - 20:at], recording[at + 1:at + 21]])
    assert abs(exported[at]) < 0.08 and abs(exported[at]) < 2 * np.max(np.abs(neighbours)) + 0.01, \
        f"sample {at}: {exported[at]:.4f} (recording {recording[at]:.4f})"

# Everywhere else the recording itself, apart from a few short stretches.
changed = np.flatnonzero(exported != recording)
stretches = []
for i in changed:
    if stretches and i - stretches[-1][1] <= 1:
        stretches[-1][1] = i
    else:
        stretches.append([i, i])
print("changed stretches:", [(int(a), int(b) + 1) for a, b in stretches])
assert 2 <= len(stretches) <= 10, f"{len(stretches)} changed stretches"
for a, b in stretches:
    assert b + 1 - a < 240, f"stretch [{a}, {b + 1}) is 5 ms or longer"
for at in (96000, 264000):
    assert any(a <= at <= b for a, b in stretches), f"no repair covers {at}"
print("export checked: both clicks repaired, the rest untouched")
PY

close_and_expect_clean_exit "$main" "after the export"
