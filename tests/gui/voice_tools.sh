#!/usr/bin/env bash
# Starts the program on a project whose recording is a copy of the speech
# test recording, with the Pauses off, and waits for the clean-up analysis
# to end. Opens the Voice panel from the tools list and picks "Soprano": the
# recording's memory then keeps the pick in the last digit of the EQ fixes'
# C. The project has the compressor set by hand at nothing (ratio 1) and
# off; the script opens it from the tools list, switches it on, presses its
# Recommended button, exports through the dialogs and reads the
# compressor's line in the report. numpy checks the export against the recording over the words (the 10 ms
# frames within 40 dB of the loudest): their levels' spread, the 95th minus
# the 50th percentile, is at least 1 dB narrower.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/voice_tools.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/tools_list.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/voice_tools_failed.png" 2>/dev/null || true; cleanup' EXIT

use_speech_copy

open_speech_project 'cleancompressorManual="1" cleancompressorValues="0,1,6,5,150,0,100,1,1,0,0,0"'

# The Voice row opens the Voice panel; Soprano is its sixth type.
open_tool_panel voiceRow voicePanel/voiceType6 Voice || exit 1
picked() { component_is_on voicePanel/voiceType6 && memory_has 'cleanmushC="[0-9]*6\(\.0*\)\{0,1\}"'; }
press_until voicePanel/voiceType6 picked || { echo "picking Soprano did not reach the recording's memory"; grep -o 'cleanmushC="[^"]*"' "$memory" || true; exit 1; }
echo "Soprano picked: $(grep -o 'cleanmushC="[^"]*"' "$memory")"

# The Compressor's row opens its panel; its switch turns it on; Recommended
# replaces the settings set by hand with those worked out for this voice.
switched_on() { component_is_on compressorPanel/switch; }
recommended() { component_is_on compressorPanel/recommended && ! memory_has 'cleancompressorManual="1"'; }
open_tool_panel compressorRow compressorPanel/switch Compressor || exit 1
press_until compressorPanel/switch switched_on || { echo "the Compressor's switch did not come on"; exit 1; }
recommended && { echo "the Compressor is on Recommended before it was pressed"; exit 1; }
press_until compressorPanel/recommended recommended || { echo "Recommended did not take"; grep -o 'cleancompressor[A-Za-z]*="[^"]*"' "$memory" || true; exit 1; }
echo "the Compressor is on, on Recommended"

export_with_proposed_name || exit 1
[ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }

echo "report: $(cat "$work/export_report.txt" 2>/dev/null)"
grep -qF "Compressing" "$work/export_report.txt" || { echo "the report does not name the compressor"; exit 1; }

/usr/bin/python3 - "$recording" "$exported" "$here/support" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
from wav24 import frame_levels_db, read24

original, exported = read24(sys.argv[1]), read24(sys.argv[2])
assert len(exported) == len(original), f"length {len(exported)}, recording {len(original)}"

before, after = frame_levels_db(original), frame_levels_db(exported)

words = before > before.max() - 40
def spread(db):
    return np.percentile(db[words], 95) - np.percentile(db[words], 50)
narrower = spread(before) - spread(after)
print(f"{words.sum()} word frames: spread {spread(before):.2f} dB before, {spread(after):.2f} dB after "
      f"({narrower:+.2f} dB narrower)")
assert narrower >= 1.0, f"the words' spread narrowed by only {narrower:.2f} dB"

print("export checked: the words' levels spread less")
PY

close_and_expect_clean_exit "$main" "after the export"
