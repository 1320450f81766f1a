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
source "$(dirname "$0")/support/clicks.sh"

recording="$work/talk_clicks.wav"
exported="$work/talk_clicks_vl.wav"
project="$work/show.vl"

make_clicks_recording "$recording"

size=$(stat -c %s "$recording")
cat >"$project" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" bypass="1" cleanclicksOn="1" project="1"/>
EOF

# Export through the dialogs, saving under the proposed name (the
# recording's, with "_vl").
open_project_and_export "$project" "$exported"

check_clicks_repaired "$recording" "$exported"

close_and_expect_clean_exit "$main" "after the export"
