#!/usr/bin/env bash
# A recording written over in place while the program has it open is not
# exported. The program is started on take.wav (the speech test recording),
# the Pauses are turned off once the first analysis is in, and the edit is
# exported under the proposed name, take_vl.wav: "Saved and checked". Then,
# with the program still open, other sound of the same format and length
# (the recording played backwards) is written over take.wav as
# `cat other.wav > take.wav` does: same file, same size, new contents. The
# edit is exported again under the same name, and the file dialog's question
# whether to replace take_vl.wav is answered with a click on its Overwrite.
# The export must fail before it touches the earlier one: an "Export failed"
# message that says take.wav changed on disk after it was opened, take_vl.wav
# byte for byte as it was, and no temporary file of the export (.vellora-*)
# left in the folder. numpy measures the kept export against the sound: it
# is the recording as it was opened (correlation above 0.99 over its whole
# length) and not the sound written over it. The program then closes
# cleanly.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/export_after_recording_changed.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"

# A failing step leaves a picture of the screen and the program's list of
# its controls beside the log.
trap 'status=$?; if [ $status -ne 0 ]; then
          import -window root "$out/export_after_recording_changed_failed.png" 2>/dev/null || true
          cp "$VELLORA_COMPONENT_MAP" "$out/export_after_recording_changed_components.txt" 2>/dev/null || true
      fi; cleanup' EXIT

fail() { echo "$1"; exit 1; }

original="$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav"
recording="$work/take.wav"
exported="$work/take_vl.wav"
other="$work/other.wav"
kept="$work/first_export.wav"
cp "$original" "$recording"
memory=$(memory_file_for "$recording")

#---- 1. The first export, of the recording as it was opened -------------------
"$program" "$recording" >>"$log" 2>&1 &
pid=$!
watch_background

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true

# The Pauses off: the export is then the recording over its whole length,
# which the measure at the end compares sample against sample.
turn_pauses_off || exit 1
wait_for_background_end

export_with_proposed_name || exit 1
[ -f "$exported" ] || fail "the export is not where it was proposed: $exported"
cp "$exported" "$kept"
cp "$exported" "$out/take_vl_first.wav" 2>/dev/null || true
echo "first export saved and checked: $(stat -c %s "$exported") bytes"

# Its report closed (the Return that export_with_proposed_name pressed, or
# a click on its OK): the second export's outcome is the next message.
for _ in 1 2 3 4 5; do
    wait_until 50 gone "alert/Saved_and_checked" && break
    click_and_wait "alert/Saved_and_checked/OK" || true
done
gone "alert/Saved_and_checked" || fail "the first export's report did not close"

#---- 2. Other sound written over the recording in place -----------------------
sox "$recording" "$other" reverse
inode_before=$(stat -c %i "$recording")
size_before=$(stat -c %s "$recording")
mtime_before=$(stat -c %y "$recording")
[ "$(stat -c %s "$other")" = "$size_before" ] ||
    fail "the reversed sound has $(stat -c %s "$other") bytes, the recording $size_before"
cmp -s "$other" "$recording" && fail "the reversed sound is the recording itself"
cat "$other" >"$recording"
[ "$(stat -c %i "$recording")" = "$inode_before" ] || fail "take.wav is another file after the write"
[ "$(stat -c %s "$recording")" = "$size_before" ] || fail "take.wav changed size in the write"
[ "$(stat -c %y "$recording")" != "$mtime_before" ] || fail "the write left take.wav's modification time as it was"
cmp -s "$other" "$recording" || fail "take.wav does not hold the reversed sound"
echo "take.wav written over in place: inode $inode_before, $size_before bytes, now the sound reversed"

#---- 3. The second export, over take_vl.wav -----------------------------------
# Under the proposed name again: the file dialog must ask whether to replace
# take_vl.wav, and the question is answered with a click on its Overwrite.
export_file overwrite || fail "the second export, over take_vl.wav, did not come to an end"
echo "the file dialog asked: $export_question"
echo "answered Overwrite"

# The export's outcome, on the screen: its failure, or (wrongly) a report
# that it saved.
title=$outcome_title
[ "$title" = "Export failed" ] ||
    fail "the export of the changed recording ended \"$title\": $(grep '^alert/' "$VELLORA_COMPONENT_MAP" | cut -d' ' -f6- || true)"

wait_until 50 is_showing "alert/Export_failed/OK" || fail "the \"Export failed\" message is not in the component map"
message=$(grep '^alert/Export_failed ' "$VELLORA_COMPONENT_MAP" | cut -d' ' -f6- || true)
echo "the export failed: $message"
grep -qF 'take.wav changed on disk after it was opened' <<<"$message" ||
    fail "the message does not say take.wav changed on disk after it was opened"

for _ in 1 2 3 4 5; do
    is_showing "alert/Export_failed" || break
    click_and_wait "alert/Export_failed/OK" || true
    wait_until 100 gone "alert/Export_failed" || true
done
! is_showing "alert/Export_failed" || fail "a click on OK did not close the \"Export failed\" message"
echo "the message closed"

#---- 4. The earlier export survived -------------------------------------------
cmp "$kept" "$exported" || fail "take_vl.wav is no longer the first export"
echo "take_vl.wav is the first export byte for byte"
if ls -A "$work" | grep -q '^\.vellora-'; then
    echo "temporaries left:"; ls -A "$work"; exit 1
fi
echo "no temporary left in the folder"

# Debian's python3, which has numpy (another python3 may come first on the PATH).
/usr/bin/python3 - "$original" "$other" "$exported" "$here/support" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[4])
from wav24 import read24

original, other, exported = (read24(path) for path in sys.argv[1:4])
assert len(exported) == len(original), f"length {len(exported)}, recording {len(original)}"

def correlation(a, b):
    return float(np.corrcoef(a, b)[0, 1])

with_original = correlation(exported, original)
with_other = correlation(exported, other)
print(f"take_vl.wav against the recording as opened: correlation {with_original:.5f}; "
      f"against the sound written over it: {with_other:.5f}")
assert with_original > 0.99, "take_vl.wav is not the recording as it was opened"
assert abs(with_other) < 0.5, "take_vl.wav is like the sound written over the recording"
PY

#---- 5. A clean exit ----------------------------------------------------------
close_and_expect_clean_exit "$main" "after the failed export"
