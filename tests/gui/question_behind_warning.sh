#!/usr/bin/env bash
# The question about remembered edits, asked while a warning shows, is
# answered with a click. A recording is edited (Pauses off) and closed with
# a data folder of UTF-8 name; that folder is then renamed to one whose name
# holds a Latin-1 byte, and the program is started on the recording again.
# It warns that settings can't be kept, and once the first analysis is in it
# asks "Continue where you left off?". Only one of the two shows at a time:
# the warning, in front of the main window, closes with a click on its OK;
# then the question is in front, and a click on its Continue brings the
# edits back (the Pauses are off).
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/question_behind_warning.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

# A failing step leaves a picture of the screen and the program's list of
# its controls beside the log.
trap 'status=$?; if [ $status -ne 0 ]; then
          import -window root "$out/question_behind_warning_failed.png" 2>/dev/null || true
          cp "$VELLORA_COMPONENT_MAP" "$out/question_behind_warning_components.txt" 2>/dev/null || true
      fi; cleanup' EXIT

fail() { echo "$1"; exit 1; }

# The recording's memory is whatever file the program wrote in Sessions.
memory_has() { grep -qsF -- "$1" "$VELLORA_DATA_DIR"/Sessions/*.xml; }

warning_title="Settings can't be kept"
question_title="Continue where you left off?"

recording="$work/interview.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"

#---- 1. Edited and closed with a data folder of UTF-8 name -------------------
"$program" "$recording" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || fail "no main window appeared"
turn_pauses_off || fail "the edit was not remembered"
close_and_expect_clean_exit "$main" "first run"

#---- 2. The same folder under a name that isn't UTF-8 ------------------------
latin1_folder="$work/donn"$'\xe9'"es"
mv "$VELLORA_DATA_DIR" "$latin1_folder"
export VELLORA_DATA_DIR="$latin1_folder"
rm -f "$VELLORA_COMPONENT_MAP"

"$program" "$recording" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || fail "no main window appeared with the Latin-1 data folder"

# The window's id as the window manager lists it.
hex_id() { printf '0x%x' "$1"; }

# True when the window manager stacks a window above another (both shown).
is_above() {
    local stack top=$(hex_id "$1") below=$(hex_id "$2")
    stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //; s/,//g')
    awk -v top="$top" -v below="$below" '{
            for (i = 1; i <= NF; i++) { if ($i == top) t = i; if ($i == below) b = i }
        } END { exit (t > b && b > 0) ? 0 : 1 }' <<<"$stack"
}

# True while the program lists a message of a title as waiting for its turn.
is_waiting() { grep -qxF -- "waiting/${1// /_}" "$VELLORA_COMPONENT_MAP" 2>/dev/null; }

# True while a window is mapped on the screen.
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# True while a message is the window in front: shown, above the main window,
# and listed with its button in the program's list.
in_front() {
    local window=$1 title=$2 button=$3
    is_viewable "$window" && is_above "$window" "$main" && is_showing "alert/${title// /_}/$button"
}

# The program's shown windows of a title (nothing when none).
shown_windows_titled() {
    local window
    for window in $(xdotool search --all --pid "$pid" --name "^$1" 2>/dev/null || true); do
        is_viewable "$window" && echo "$window"
    done
}

# Clicks a message's button where the program lists it, and waits until the
# message has gone; fails when it stays.
click_button_of() {
    local window=$1 title=$2 button=$3
    click_component "alert/${title// /_}/$button" || return 1
    wait_until 100 bash -c "! xwininfo -id $window 2>/dev/null | grep -q 'Map State: IsViewable'"
}

warning=$(wait_for_window "^$warning_title" 300)
[ -n "$warning" ] || fail "no warning that settings can't be kept"
wait_until 100 in_front "$warning" "$warning_title" OK || fail "the warning is not in front of the main window"
echo "the warning is in front of the main window"

# The question is asked once the first analysis is in: it waits behind the
# warning (the program lists it as waiting), never shown beside it.
question_asked() { is_waiting "$question_title" || [ -n "$(shown_windows_titled "$question_title")" ]; }
wait_until 600 question_asked || fail "the question was not asked within a minute"
[ -z "$(shown_windows_titled "$question_title")" ] || fail "the question shows while the warning does"
is_viewable "$warning" || fail "the warning went by itself"
echo "the question waits behind the warning"

click_button_of "$warning" "$warning_title" OK || fail "a click on the warning's OK did not close it"
echo "a click on OK closed the warning"

question=$(wait_for_window "^$question_title" 600 is_viewable)
[ -n "$question" ] || fail "the question did not come after the warning"
wait_until 100 in_front "$question" "$question_title" Continue || fail "the question is not in front of the main window"
[ -z "$(shown_windows_titled "$warning_title")" ] || fail "the warning shows again"
echo "the question is in front of the main window"

click_button_of "$question" "$question_title" Continue || fail "a click on Continue did not close the question"
echo "a click on Continue closed the question"

# The edits are back: the Pauses are off.
click_until_showing toolsTab pausesRow || fail "the Tools tab did not open the tools list"
click_until_showing pausesRow pausesSwitch || fail "the Pauses section did not open"
wait_until 100 switch_is pausesSwitch off || fail "the edits did not come back: the Pauses are on"
echo "the remembered edits are back: the Pauses are off"

close_and_expect_clean_exit "$main" "Latin-1 data folder"
