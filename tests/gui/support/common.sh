# Helpers shared by the whole-program scripts. They expect $pid to hold the
# program's process id once it has been started.

# A scratch folder $work, removed at the end, whose "data" folder the program
# uses as its data folder; the program, if still running then, is killed.
work="$(mktemp -d)"
export VELLORA_DATA_DIR="$work/data"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits for a window whose title matches a pattern, up to a number of tenths
# of a second; prints its id (nothing when none came or the program ended).
# Given a command, only a window for which it succeeds (called with the
# window's id) counts.
wait_for_window() {
    local pattern=$1 tries=$2 check=${3:-} found="" window
    for _ in $(seq 1 "$tries"); do
        for window in $(xdotool search --name "$pattern" 2>/dev/null || true); do
            if [ -z "$check" ] || "$check" "$window"; then
                found=$window
                break
            fi
        done
        [ -n "$found" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$found"
}

# True when the window manager has the window maximised.
is_maximised() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED
}

# Waits for the program's main window, up to a number of tenths of a second;
# prints its id (nothing when none came or the program ended). While the
# program starts, the framework shows a first window of the same title and
# then replaces it; only the final one is maximised, so a window counts once
# the window manager has it maximised. A close request sent to the first one
# would be lost with it.
wait_for_main_window() {
    wait_for_window '^Vellora v0\.083$' "$1" is_maximised
}

# Asks the window manager to close a window, and expects the program to end
# cleanly within 10 s (see expect_clean_exit). A close request that reaches
# the window manager just as another of the program's windows appears is at
# times dropped; while the program runs on, the request is repeated every 2 s
# (and said so in the output).
close_and_expect_clean_exit() {
    local window=$1 what=$2
    wmctrl -i -c "$window"
    expect_clean_exit "$what" "$window"
}

# Waits up to 10 s for the program to end; fails when it does not, or ends
# badly. Given a window, repeats the close request to it every 2 s meanwhile.
expect_clean_exit() {
    local what=$1 window=${2:-} status=0 tick
    for tick in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        if [ -n "$window" ] && [ $((tick % 20)) -eq 0 ]; then
            echo "$what: close request repeated"
            wmctrl -i -c "$window" 2>/dev/null || true
        fi
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$what: the program did not quit within 10 s of the close request"
        exit 1
    fi
    wait "$pid" || status=$?
    pid=""
    echo "$what: exit status $status"
    [ "$status" -eq 0 ] || exit 1
}

# The recording memory file of a recording in $VELLORA_DATA_DIR/Sessions: the
# recording's name without extension, " - ", and a hash of its full path
# (h = h * 101 + code point of each character, letter case as it is, in 64
# bits, in hex).
memory_file_for() {
    local recording=$1 base key
    base=$(basename "$recording")
    base=${base%.*}
    key=$(python3 -c '
import sys
h = 0
for c in sys.argv[1]:
    h = (h * 101 + ord(c)) % (1 << 64)
print(format(h, "x"))' "$recording")
    echo "$VELLORA_DATA_DIR/Sessions/$base - $key.xml"
}

# Writes a recording's memory as an earlier run would have left it, with
# edits that differ from a fresh analysis's (threshold and shortest cut
# pause): the program asks "Continue where you left off?" as soon as its
# first analysis of the recording is in.
remember_edits_for() {
    local recording=$1 memory
    memory=$(memory_file_for "$recording")
    mkdir -p "$(dirname "$memory")"
    cat >"$memory" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession version="1" path="$recording" size="$(stat -c %s "$recording")" threshold="-20" minGap="800"/>
EOF
}

# The program lists where its named controls are on the screen in this file
# (one line each: path of component IDs, then x y w h), rewritten whenever the
# layout changes.
export VELLORA_COMPONENT_MAP="$work/components.txt"

# Prints "x y w h" of a showing control, by its component ID or its path of
# IDs (the first whose path equals it or ends in "/" and it); nothing when
# none is showing.
component_rect() {
    [ -f "$VELLORA_COMPONENT_MAP" ] || return 0
    awk -v id="$1" '$1 == id || substr($1, length($1) - length(id)) == "/" id { print $2, $3, $4, $5; exit }' \
        "$VELLORA_COMPONENT_MAP"
}

# True when a showing control is a button that is on (the map marks it " on").
component_is_on() {
    [ -f "$VELLORA_COMPONENT_MAP" ] || return 1
    awk -v id="$1" '($1 == id || substr($1, length($1) - length(id)) == "/" id) { found = ($6 == "on"); exit }
        END { exit found ? 0 : 1 }' "$VELLORA_COMPONENT_MAP"
}

# Waits up to a number of tenths of a second for a control to show; prints
# its rectangle (nothing when it never showed).
wait_for_component() {
    local id=$1 tries=$2 rect=""
    for _ in $(seq 1 "$tries"); do
        rect=$(component_rect "$id")
        [ -n "$rect" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$rect"
}

# Clicks the middle of a showing control, waiting up to 10 s for it to show;
# fails when it does not.
click_component() {
    local rect x y w h
    rect=$(wait_for_component "$1" 100)
    [ -n "$rect" ] || { echo "no control '$1' is showing"; return 1; }
    read -r x y w h <<<"$rect"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

# Waits until a command succeeds, up to a number of tenths of a second, or
# until the program has gone.
wait_until() {
    local tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    "$@"
}

# True while a control shows (the map lists it).
is_showing() { [ -n "$(component_rect "$1")" ]; }

# True while a control shows and takes clicks.
is_enabled() {
    [ -f "$VELLORA_COMPONENT_MAP" ] && awk -v id="$1" '
        $1 == id || substr($1, length($1) - length(id)) == "/" id { found = 1; if ($0 ~ / disabled/) found = 0; exit }
        END { exit ! found }' "$VELLORA_COMPONENT_MAP"
}

# True while a switch shows in a state, "on" or "off".
switch_is() {
    if [ "$2" = on ]; then
        component_is_on "$1"
    else
        is_showing "$1" && ! component_is_on "$1"
    fi
}

# How many clicks the program's windows have taken so far (the map's first
# line counts them; 0 before the first list).
clicks_taken() {
    local n
    n=$(awk '$1 == "#clicks" { print $2; exit }' "$VELLORA_COMPONENT_MAP" 2>/dev/null || true)
    echo "${n:-0}"
}

# True once the map counts more clicks than a number.
clicks_past() { [ "$(clicks_taken)" -gt "$1" ]; }

# Waits up to two minutes for the map to count more clicks than a number
# (read before a click): from then on the map shows what the click did. A
# click made where the pointer already was is at times held back until the
# next event from the display reaches the window: every 5 s the pointer
# moves a pixel and back.
wait_for_click_taken() {
    local before=$1
    for _ in $(seq 1 24); do
        wait_until 50 clicks_past "$before" && return 0
        xdotool mousemove_relative 1 0 sleep 0.1 mousemove_relative -- -1 0
    done
    return 1
}

# Clicks a showing control as click_component does, then waits for the map
# to count the click as taken. On a busy machine the window may take many
# seconds to get to a click, and a script that judged it by time would click
# again on whatever the first click brought up. Fails when the control is
# not showing or the click was never taken.
click_and_wait() {
    local before
    before=$(clicks_taken)
    click_component "$1" || return 1
    wait_for_click_taken "$before"
}

# Clicks a control (a tab, a row of the tools list) until another one shows
# (the list, the row's panel). A click is made only while the map shows the
# control and not yet the other, and the next one only once the map has
# counted the last one as taken and still shows no effect: a click repeated
# on the Tools tab would close the dock, and one on a row would land on the
# panel it opened.
click_until_showing() {
    local control=$1 shown=$2
    for _ in $(seq 1 6); do
        is_showing "$shown" && return 0
        wait_until 100 is_showing "$control" || true
        is_showing "$shown" && return 0
        is_showing "$control" || continue
        click_and_wait "$control" || true
        wait_until 100 is_showing "$shown" && return 0
    done
    return 1
}

# The recording's memory file ($memory, set by the script) holds a text.
memory_has() { [ -f "$memory" ] && grep -q "$1" "$memory"; }

# True when no text is given or the recording's memory holds it.
remembered() { [ -z "$1" ] || memory_has "$1"; }

# Sets a switch to "on" or "off" by clicking it. Given a text, it then waits
# until the recording's memory holds it too (the memory is written a moment
# after things settle, and only once the first analysis is in). The switch
# is clicked only while it takes clicks and the map, having counted the last
# click as taken, shows it in the other state: a second click on a switch
# would turn it back.
set_switch() {
    local control=$1 state=$2 text=${3:-}
    for _ in $(seq 1 6); do
        switch_is "$control" "$state" && remembered "$text" && return 0
        wait_until 600 is_enabled "$control" || true
        if ! switch_is "$control" "$state"; then
            click_and_wait "$control" || true
            wait_until 100 switch_is "$control" "$state" || continue
        fi
        wait_until 300 remembered "$text" && return 0
    done
    return 1
}

# Turns the Pauses off from the dock (Tools tab, Pauses row, its switch) once
# the first analysis is in (the automatic threshold takes clicks from then
# on), and waits for the recording's memory to say so; fails with a message.
turn_pauses_off() {
    click_until_showing toolsTab pausesRow || { echo "the Tools tab did not open the tools list"; return 1; }
    click_until_showing pausesRow pausesSwitch || { echo "the Pauses section did not open"; return 1; }
    switch_is pausesSwitch off || wait_until 600 is_enabled autoThreshold ||
        { echo "the first analysis did not finish"; cat "$VELLORA_COMPONENT_MAP"; return 1; }
    set_switch pausesSwitch off 'bypass="1"' ||
        { echo "the Pauses switch did not turn the Pauses off"; cat "$memory" 2>/dev/null; return 1; }
    echo "the Pauses are off"
}

# Opens a tool's panel from its row in the tools list (the Tools tab, then
# the row) until a control of the panel shows; fails with a message that
# names the panel.
open_tool_panel() {
    local row=$1 shown=$2 name=$3
    click_until_showing toolsTab "$row" || { echo "the Tools tab did not show the $name row"; return 1; }
    click_until_showing "$row" "$shown" || { echo "the $name panel did not open"; return 1; }
}

# Opens a tool's panel as above and sets its switch on, then waits until the
# recording's memory holds a text; fails with a message and the memory.
switch_tool_on() {
    local row=$1 switch=$2 text=$3 name=$4
    open_tool_panel "$row" "$switch" "$name" || return 1
    set_switch "$switch" on "$text" || { echo "the $name switch did not come on"; cat "$memory" 2>/dev/null; return 1; }
    echo "the $name switch is on"
}
