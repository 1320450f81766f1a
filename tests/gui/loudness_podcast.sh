#!/usr/bin/env bash
# Starts the program on a minute of real speech (the speech recording joined
# to itself with sox), opens Loudness from the Tools list, chooses the
# Podcast preset (-16 LUFS, -1 dBTP) and clicks Render. Once the result has
# been checked, Ctrl+Shift+E exports it (a "One moment" answer while the check
# runs, at Ctrl+Shift+E or once the file's name is chosen, is closed and the
# export asked for again once the check is done), and libebur128 reads the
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
source "$(dirname "$0")/support/loudness.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/loudness_podcast_failed.png" 2>/dev/null || true; cleanup' EXIT

[ -x "${VELLORA_LOUDNESS_REFERENCE:-}" ] || { echo "no loudness reference program (VELLORA_LOUDNESS_REFERENCE)"; exit 1; }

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


# Tools list, the Loudness row, the Podcast preset and Render.
render_loudness_preset "Podcast: -16 LUFS, -1 dBTP" -16 -1 || exit 1

# Export under the proposed name, podcast_vl.wav. While the result is still
# being measured the program answers "One moment"; the export is asked for
# again once the measuring is done.
export_file || { echo "the export did not report"; exit 1; }
echo "the export reported: $outcome_title"
[ -f "$exported" ] || { echo "no exported file at $exported"; exit 1; }
cp "$exported" "$out/podcast_vl.wav" 2>/dev/null || true
xdotool windowactivate --sync "$outcome" key Return 2>/dev/null || true

loudness_on_target "$exported" -16 -1.0 || exit 1

close_and_expect_clean_exit "$main" "podcast loudness"
