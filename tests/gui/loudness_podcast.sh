#!/usr/bin/env bash
# Starts the program on a minute of real speech (the speech recording joined
# to itself with sox), opens Loudness from the Tools list, chooses the
# Podcast preset (-16 LUFS, -1 dBTP) and clicks Render. Once the result has
# been checked, Ctrl+Shift+E exports it (a "One moment" answer while the check
# runs is closed and the export asked for again), and libebur128 reads the
# exported file: integrated loudness within 0.1 LU of -16, true peak at or
# under -1.0 dBTP. The recording's memory, written once a second, tells the
# script when the targets and the Render click have taken.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/loudness_podcast.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/export.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/loudness_podcast_failed.png" 2>/dev/null || true; cleanup' EXIT

reference=${VELLORA_LOUDNESS_REFERENCE:-}
[ -x "$reference" ] || { echo "no loudness reference program (VELLORA_LOUDNESS_REFERENCE)"; exit 1; }

speech="$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav"
recording="$work/podcast.wav"
sox -R "$speech" "$speech" "$speech" "$speech" "$recording" trim 0 60
exported="$work/podcast_vl.wav"
memory=$(memory_file_for "$recording")

"$program" "$recording" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }
[ -n "$(wait_for_component toolsTab 100)" ] || { echo "the Tools tab is not showing"; exit 1; }
xdotool windowactivate --sync "$main" 2>/dev/null || true


# Tools list, then the Loudness row.
open_tool_panel loudnessRow loudnessPanel/render Loudness || exit 1


# The Podcast preset, clicked in the preset list once it has dropped down.
# A click the list did not take (a list takes no click in its first moment)
# leaves it open, and it is clicked again.
podcast="popup/Podcast:_-16_LUFS,_-1_dBTP"
choose_podcast() {
    click_until_showing loudnessPanel/preset "$podcast" || return 1
    for _ in 1 2 3 4 5; do
        click_and_wait "$podcast" || true
        is_showing "$podcast" || return 0
    done
    return 1
}
choose_podcast || { echo "the preset list did not take the Podcast choice"; exit 1; }

# Render: loudness control on. Render works once the first analysis is in;
# the recording's memory says when it took.
set_switch loudnessPanel/render on 'loudOn="1"' || { echo "Render did not turn loudness control on"; cat "$memory"; exit 1; }
echo "loudness control on"
wait_until 300 memory_has 'loudIntegrated="-16' || { echo "the Podcast preset did not reach the recording's memory"; cat "$memory"; exit 1; }
grep -q 'loudTruePeak="-1' "$memory" || { echo "the preset set no -1 dBTP ceiling"; exit 1; }
echo "with the Podcast preset's targets"

# Export. While the result is still being measured the program answers
# "One moment"; that answer is closed and the export asked for again.
export_window=""
for _ in $(seq 1 60); do
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key ctrl+shift+e
    for _ in $(seq 1 30); do
        export_window=$(xdotool search --name '^Export$' 2>/dev/null | head -1 || true)
        moment=$(xdotool search --name '^One moment$' 2>/dev/null | head -1 || true)
        [ -n "$export_window$moment" ] && break
        sleep 0.1
    done
    [ -n "$export_window" ] && break
    if [ -n "$moment" ]; then
        xdotool windowactivate --sync "$moment" key Return 2>/dev/null || xdotool key Return
        sleep 0.5
    fi
done
[ -n "$export_window" ] || { echo "the export never started"; exit 1; }
echo "the export window opened"

# "Choose where to save..." (clicked again while the window was still
# being placed), then the file's name in the save dialog.
chooser=""
for _ in $(seq 1 10); do
    click_component exportDialog/save || true
    for _ in $(seq 1 20); do
        chooser=$(xdotool search --name '^Save the edited audio$' 2>/dev/null | head -1 || true)
        [ -n "$chooser" ] && break
        sleep 0.1
    done
    [ -n "$chooser" ] && break
done
[ -n "$chooser" ] || { echo "no save dialog appeared"; exit 1; }
xdotool windowactivate --sync "$chooser" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 5 "$exported"
save_in_chooser "$chooser"

# The export reads its file back and reports; the report window says it is done.
report=""
for _ in $(seq 1 600); do
    report=$(xdotool search --name '^(Saved and checked|Saved, but the check FAILED|Export failed)$' 2>/dev/null | head -1 || true)
    [ -n "$report" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$report" ] || { echo "the export did not report"; exit 1; }
[ -f "$exported" ] || { echo "no exported file at $exported"; exit 1; }
cp "$exported" "$out/podcast_vl.wav" 2>/dev/null || true
xdotool windowactivate --sync "$report" key Return 2>/dev/null || true

measured=$("$reference" "$exported")
echo "libebur128: $measured"
integrated=$(sed -n 's/.*integrated=\([-0-9.]*\).*/\1/p' <<<"$measured")
truepeak=$(sed -n 's/.*truePeak=\([-0-9.]*\).*/\1/p' <<<"$measured")
python3 - "$integrated" "$truepeak" <<'PY'
import sys
integrated, true_peak = float(sys.argv[1]), float(sys.argv[2])
# The ceiling is set, and true peaks are read, to a tenth of a dB: libebur128's
# fourfold oversampling reads a peak that sits on the ceiling a few
# thousandths of a dB high, so the peak is judged at one decimal.
ok = abs(integrated + 16.0) <= 0.1 and round(true_peak, 1) <= -1.0
print("integrated %.3f LUFS (aim -16 +-0.1), true peak %.3f dBTP (at most -1.0 at one decimal): %s"
      % (integrated, true_peak, "ok" if ok else "MISSED"))
sys.exit(0 if ok else 1)
PY

close_and_expect_clean_exit "$main" "podcast loudness"
