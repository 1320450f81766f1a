#!/usr/bin/env bash
# The first start beside a new "Data" folder on a file system whose names
# stop at 143 bytes (the test share, as in an encrypted home folder): the
# memories of the user's application-data folder are copied in, each under
# a name that fits there. A file that can't be copied at all (a long name
# with no key to keep it by) is said once, in a warning as the window opens;
# a recording with a 200-byte name, opened at the next start, is offered
# its edits from the Data folder.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/data_folder_copied.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"
source "$(dirname "$0")/support/share.sh"

trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/data_folder_copied_failed.png" 2>/dev/null || true; unmount_share; cleanup' EXIT

warning_title="^Some edits weren't copied$"

# The program in a folder of its own, its Data folder on the share; the
# user's application-data folder as an earlier run left it.
mount_share shortnames "$work/share"
mkdir -p "$work/program" "$work/share/Data" "$work/home"
cp "$program" "$work/program/Vellora"
ln -s "$work/share/Data" "$work/program/Data"
export HOME="$work/home"
unset XDG_CONFIG_HOME
old="$HOME/.config/Vellora"

recording="$work/$(printf 'r%.0s' $(seq 1 196)).wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"
VELLORA_DATA_DIR="$old" remember_edits_for "$recording"
echo "notes" >"$old/Sessions/$(printf 'n%.0s' $(seq 1 200)).xml"
unset VELLORA_DATA_DIR

#---- 1. The first start: the copy, and one warning ------------------------------
"$work/program/Vellora" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }
warning=$(wait_for_window "$warning_title" 100)
[ -n "$warning" ] || { echo "the copy left a file behind and said nothing"; exit 1; }

copied=("$work/share/Data/Sessions"/*)
[ "${#copied[@]}" -eq 1 ] || { echo "${#copied[@]} files copied: ${copied[*]}"; exit 1; }
name=$(basename "${copied[0]}")
bytes=$(printf %s "$name" | LC_ALL=C wc -c)
[ "$bytes" -le 143 ] || { echo "a memory name of $bytes bytes"; exit 1; }
echo "the memory copied as \"$name\" ($bytes bytes); the file left behind said"

close_and_expect_clean_exit "$main" "first start"

#---- 2. The recording opened: its edits are offered, nothing said again ---------
"$work/program/Vellora" "$recording" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared at the second start"; exit 1; }
question=$(wait_for_window '^Continue where you left off' 300)
[ -n "$question" ] || { echo "the copied memory's edits were not offered"; exit 1; }
[ -z "$(xdotool search --name "$warning_title" 2>/dev/null || true)" ] || { echo "the warning came again"; exit 1; }
echo "opened again: its edits are offered"

close_and_expect_clean_exit "$main" "second start"
