#!/usr/bin/env bash
# Loudness control works on the recording the program opened, also when
# another file has since taken its name. take.wav is a minute of real speech
# (the speech recording joined to itself with sox) brought to about -27 LUFS
# as libebur128 reads it; the same speech 10 dB quieter is written beside it.
# The program is started on take.wav, and once the first analysis is in the
# Pauses are turned off (the export then keeps the recording's whole length).
# The quieter file is moved over take.wav with mv, as recorders and sync
# tools save: a new file at the name, while the program still holds the
# first one. Then Loudness from the Tools list, the preset "EBU R128: -23
# LUFS, -1 dBTP", Render, and an export under the proposed name, take_vl.wav
# (a "One moment" answer is closed and the export asked for again once the
# measuring is done): "Saved and checked". libebur128 reads the export:
# integrated loudness within 0.1 LU of -23, true peak at or under -1.0 dBTP,
# and the loudness the report says it measured within 0.1 LU of libebur128's.
# numpy compares it with the speech as opened: the same sound over its whole
# length (correlation above 0.99), raised by the gain that brings the
# opened recording to -23 LUFS (within 0.5 dB), not by the one the quieter
# file would need.
# The program then closes cleanly.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/loudness_after_recording_moved.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/loudness.sh"

# A failing step leaves a picture of the screen and the program's list of
# its controls beside the log.
trap 'status=$?; if [ $status -ne 0 ]; then
          import -window root "$out/loudness_after_recording_moved_failed.png" 2>/dev/null || true
          cp "$VELLORA_COMPONENT_MAP" "$out/loudness_after_recording_moved_components.txt" 2>/dev/null || true
      fi; cleanup' EXIT

fail() { echo "$1"; exit 1; }

#---- 1. The recording, and the quieter take -----------------------------------
speech="$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav"
joined="$work/joined.wav"
recording="$work/take.wav"
opened="$work/opened.wav"
quieter="$work/quieter.wav"
exported="$work/take_vl.wav"
sox -R "$speech" "$speech" "$speech" "$speech" "$joined" trim 0 60
measure_loudness "$joined" || exit 1
gain=$(python3 -c 'import sys; print("%.2f" % (-27.0 - float(sys.argv[1])))' "$integrated")
sox -R "$joined" -b 24 "$recording" gain "$gain"
sox -R "$recording" -b 24 "$quieter" gain -10
cp "$recording" "$opened"
measure_loudness "$recording" || exit 1
recording_lufs=$integrated
measure_loudness "$quieter" || exit 1
quieter_lufs=$integrated
python3 - "$recording_lufs" "$quieter_lufs" <<'PY' || fail "the takes are not at the levels they were made for"
import sys
loud, quiet = (float(a) for a in sys.argv[1:3])
assert abs(loud + 27.0) <= 0.3, f"take.wav at {loud} LUFS"
assert abs(loud - quiet - 10.0) <= 0.1, f"the quieter take {loud - quiet:.2f} LU down"
PY
echo "take.wav at $recording_lufs LUFS, the quieter take at $quieter_lufs LUFS"
memory=$(memory_file_for "$recording")

#---- 2. The program on take.wav ---------------------------------------------
"$program" "$recording" >>"$log" 2>&1 &
pid=$!
watch_background

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true
turn_pauses_off || exit 1
wait_for_background_end

#---- 3. The quieter take moved to the name -----------------------------------
inode_before=$(stat -c %i "$recording")
cp "$quieter" "$work/take.wav.new"
mv "$work/take.wav.new" "$recording"
[ "$(stat -c %i "$recording")" != "$inode_before" ] || fail "take.wav is the same file after the move"
cmp -s "$quieter" "$recording" || fail "take.wav does not hold the quieter take"
echo "the quieter take moved over take.wav: inode $inode_before, now $(stat -c %i "$recording")"

#---- 4. Loudness to EBU R128, and the export ---------------------------------
render_loudness_preset "EBU R128: -23 LUFS, -1 dBTP" -23 -1 || exit 1
export_with_proposed_name || exit 1
[ -f "$exported" ] || fail "the export is not where it was proposed: $exported"
cp "$exported" "$out/take_vl.wav" 2>/dev/null || true
report=$(cut -d' ' -f6- "$work/export_report.txt")
echo "the report: $report"
reported=$(sed -n 's/.*Measured: integrated \([-0-9.]*\) LUFS.*/\1/p' <<<"$report")

#---- 5. The export, measured ---------------------------------------------------
# Every figure is printed before the script fails on any of them.
missed=""
loudness_on_target "$exported" -23 -1.0 || missed="$missed; libebur128 reads it off the target"
python3 - "$reported" "$integrated" <<'PY' || missed="$missed; the report's figure is not libebur128's"
import sys
reported, measured = sys.argv[1], float(sys.argv[2])
assert reported, "the report names no measured integrated loudness"
print(f"the report says integrated {reported} LUFS, libebur128 reads {measured:.3f}")
assert abs(float(reported) - measured) <= 0.1, "more than 0.1 LU apart"
PY

# Debian's python3, which has numpy (another python3 may come first on the PATH).
/usr/bin/python3 - "$opened" "$exported" "$recording_lufs" "$quieter_lufs" "$here/support" <<'PY' ||
import sys
import numpy as np

sys.path.insert(0, sys.argv[5])
from wav24 import read24

opened, exported = read24(sys.argv[1]), read24(sys.argv[2])
opened_lufs, quieter_lufs = float(sys.argv[3]), float(sys.argv[4])
assert len(exported) == len(opened), f"length {len(exported)}, recording {len(opened)}"

correlation = float(np.corrcoef(exported, opened)[0, 1])
gain = 10 * np.log10(np.sum(exported ** 2) / np.sum(opened ** 2))
right, wrong = -23.0 - opened_lufs, -23.0 - quieter_lufs
print(f"take_vl.wav against the speech as opened: correlation {correlation:.4f}, {gain:+.2f} dB; "
      f"the opened recording needs {right:+.2f} dB, the quieter take {wrong:+.2f} dB")
assert abs(gain - right) <= 0.5, "take_vl.wav is not raised by the gain the opened recording needs"
assert correlation > 0.99, "take_vl.wav is not the speech as opened, raised evenly"
PY
    missed="$missed; numpy finds the export not the recording as opened at the target"
[ -z "$missed" ] || fail "the export of the recording as opened is not at -23 LUFS${missed}"

#---- 6. A clean exit ----------------------------------------------------------
close_and_expect_clean_exit "$main" "after the export"
