#!/usr/bin/env bash
# Keeps the recording, its project, its export and the program's data folder
# in one folder of an SMB share, then of an NFS share (the test file system
# plays their clients' lock rules), starts the program on the project and
# exports through the dialogs: each export must end "Saved and checked", and
# the settings must be written in that data folder when the program closes.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/export_on_share.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"
source "$here/support/share.sh"
# The share goes before the scratch folder that holds it.
trap 'unmount_share; cleanup' EXIT

for rules in smb nfs; do
    share="$work/$rules"
    mount_share "$rules" "$share"
    export VELLORA_DATA_DIR="$share/data"

    recording="$share/talk.wav"
    exported="$share/talk_vl.wav"
    cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"
    project="$share/show.vl"
    size=$(stat -c %s "$recording")
    cat >"$project" <<EOF2
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" threshold="-40" auto="0" bypass="1" project="1"/>
EOF2

    open_project_and_export "$project" "$exported" || { echo "the export on $rules failed"; exit 1; }
    close_and_expect_clean_exit "$main" "after the export on $rules"
    [ -f "$VELLORA_DATA_DIR/Vellora.settings" ] || { echo "no settings written on $rules"; exit 1; }
    if ls -A "$share" | grep -q '^\.vellora-'; then
        echo "temporaries left on $rules:"; ls -A "$share"; exit 1
    fi
    pid=""
    unmount_share
done
echo "exports on smb and nfs shares saved and checked"
