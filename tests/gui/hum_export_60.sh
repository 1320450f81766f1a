#!/usr/bin/env bash
# Hum removal from the window, on the speech recording mixed by sox with four
# equal harmonics of 60 Hz (each tone about -66 dBFS; hum_export_50.sh does
# the same with 50 Hz). Starts the program on the recording, waits
# until no background thread runs (the first analysis, the hum scan, its
# tracking and the clean-up analysis), turns the Pauses off (so the export
# keeps the timeline), checks that the recording's memory holds the Detected
# frequency and the four harmonics the scan preset, opens Hum from the Tools
# list, switches "Remove hum" on and exports 24-bit (a "One moment" answer,
# while the hum is still being tracked, is closed and the export asked for
# again). numpy checks the export: at each harmonic's exact frequency the
# inner pauses are at least 30 dB lower than in the recording, and the export
# minus the clean speech keeps each harmonic at least 25 dB under the
# original hum over the whole file.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/hum_export_60.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/hum_export.sh"
mkdir -p "$VELLORA_DATA_DIR/Sessions"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/hum_export_60_failed.png" 2>/dev/null || true; cleanup' EXIT

speech="$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav"

run_hum_export 60
