#!/usr/bin/env bash
# Recordings named as people name them keep their edits: "~draft.wav" (which
# the framework's path functions read as the home folder of a user "draft"),
# a podcast episode's title of 80 Japanese characters (whose memory named in
# full would pass the system's 255 bytes), and "take.wav" followed by a line
# break beside a "take.wav" (which the framework's trimmed command line
# opened instead). Each is named on the command line relative to the working
# folder, edited by hand in the window (Pauses off), and closed: its memory
# lies in the data folder under a name of at most 255 bytes and names the
# recording by its full path, as the recent list does. Started again the same
# way, the program asks "Continue where you left off?".
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/names_remembered.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

# A failing step leaves a picture of the screen beside the log.
trap 'status=$?; [ $status -eq 0 ] || import -window root "$out/names_remembered_failed.png" 2>/dev/null || true; cleanup' EXIT

# Each recording has a data folder of its own, and its memory is whatever
# file the program wrote there.
memory_has() { grep -qsF -- "$1" "$VELLORA_DATA_DIR"/Sessions/*.xml; }

# Prints "same" when an XML file's attribute holds a text, as Python's XML
# reader reads it (of the first element whose tag is given, or the root).
xml_attribute_is() {
    python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
path, tag, name, attribute, expected = sys.argv[1:6]
root = ET.parse(path).getroot()
element = root if tag == "" else next(e for e in root.iter(tag) if e.get("name") == name)
print("same" if element.get(attribute) == expected else "different: %r" % element.get(attribute))
PY
}

shows="$work/shows"
mkdir -p "$shows"
cp "$VELLORA_TEST_DATA_DIR/speech-44k1-stereo-16bit.wav" "$shows/take.wav" # the neighbour that must not open
japanese=$(python3 -c 'print("\u7b2c" * 80, end="")')
names=("~draft.wav" "$japanese.wav" $'take.wav\n')
whats=("~draft.wav" "80 Japanese characters" "take.wav and a line break")

start_in_shows() {
    (cd "$shows" && exec "$program" "$1") >>"$log" 2>&1 &
    pid=$!
    main=$(wait_for_main_window 200)
    [ -n "$main" ] || { echo "$2: no main window appeared"; exit 1; }
}

for i in "${!names[@]}"; do
    name=${names[$i]}
    what=${whats[$i]}
    recording="$shows/$name"
    export VELLORA_DATA_DIR="$work/data $i"
    cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"

    start_in_shows "$name" "$what"
    turn_pauses_off || { echo "$what: not remembered"; exit 1; }

    memories=("$VELLORA_DATA_DIR"/Sessions/*.xml)
    [ "${#memories[@]}" -eq 1 ] || { echo "$what: ${#memories[@]} memory files"; exit 1; }
    memory_name=$(basename "${memories[0]}")
    bytes=$(printf %s "$memory_name" | LC_ALL=C wc -c)
    [ "$bytes" -le 255 ] || { echo "$what: a memory name of $bytes bytes"; exit 1; }
    [ "$(xml_attribute_is "${memories[0]}" "" "" path "$recording")" = same ] ||
        { echo "$what: the memory names another file"; cat "${memories[0]}"; exit 1; }
    echo "$what: remembered in \"$memory_name\" ($bytes bytes)"

    close_and_expect_clean_exit "$main" "$what"

    # The recent list names the recording by its full path: its text where
    # that is text a settings file holds, a line break escaped beside it.
    settings="$VELLORA_DATA_DIR/Vellora.settings"
    if [ "$name" = $'take.wav\n' ]; then
        [ "$(xml_attribute_is "$settings" VALUE recentFilesBytes val "$shows/take.wav%0A")" = same ] ||
            { echo "$what: the recent list names another file"; cat "$settings"; exit 1; }
    else
        [ "$(xml_attribute_is "$settings" VALUE recentFiles val "$recording")" = same ] ||
            { echo "$what: the recent list names another file"; cat "$settings"; exit 1; }
    fi
    [ "$(xml_attribute_is "$settings" VALUE lastFolder val "$shows")" = same ] ||
        { echo "$what: the last folder is another"; cat "$settings"; exit 1; }

    start_in_shows "$name" "$what, again"
    question=$(wait_for_window '^Continue where you left off' 300)
    [ -n "$question" ] || { echo "$what: the edits were not offered when it was opened again"; exit 1; }
    echo "$what: opened again, its edits are offered"
    close_and_expect_clean_exit "$main" "$what, again"
done
