#!/usr/bin/env bash
# Starts the program on a project whose recording is the speech test
# recording with pink noise 25 dB under the words, with the Pauses off and
# Noise on (a reduction of 10 dB, the default). Waits for the clean-up
# analysis to end, exports through the dialogs, waits for "Saved and
# checked", and checks the export with numpy: in every pause of 0.9 s or
# more (0.15 s off each end) the level is down by the reduction within 1 dB,
# and over the words the 300 Hz - 3.4 kHz level is within 1 dB of the input's.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/noise_export.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/noise.sh"

recording="$work/talk_noise.wav"
exported="$work/talk_noise_vl.wav"
project="$work/show.vl"
make_noise_recording "$recording"

size=$(stat -c %s "$recording")
cat >"$project" <<EOF2
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" threshold="-40" auto="0" bypass="1" cleannoiseOn="1" cleannoiseA="10" project="1"/>
EOF2

open_project_and_export "$project" "$exported"

cp "$exported" "$out/noise_export_vl.wav" 2>/dev/null || true
check_noise_reduced "$recording" "$exported" 10

close_and_expect_clean_exit "$main" "after the export"
