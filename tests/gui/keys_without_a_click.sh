#!/usr/bin/env bash
# Uses the program from the keyboard alone, never clicking into it: the
# shortcuts must work from the first second and keep working after a window
# closes.
# 1. Started on a speech recording named on the command line: Ctrl+Shift+E
#    opens the Export window once the first analysis is in; Escape closes
#    it; Space starts playback (the play button turns into the pause
#    button); Ctrl+Shift+E opens the Export window again.
# 2. Started on a recording with remembered edits: "Continue where you left
#    off?" comes up centred on the main window; Escape closes it; then
#    Ctrl+Shift+E opens the Export window.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/keys_without_a_click.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

# True while no window of a title is on screen.
no_window() {
    [ -z "$(xdotool search --name "$1" 2>/dev/null || true)" ]
}

# Presses a key until a window of a title appears, up to a number of tries
# (a shortcut does nothing until the first analysis is in); prints the
# window's id. Each press is given 5 s to bring the window up, and the key is
# pressed again only while no such window is there.
press_until_window() {
    local key=$1 pattern=$2 tries=$3 found=""
    for _ in $(seq 1 "$tries"); do
        found=$(wait_for_window "$pattern" 1)
        [ -n "$found" ] && break
        xdotool key "$key"
        found=$(wait_for_window "$pattern" 50)
        [ -n "$found" ] && break
    done
    echo "$found"
}

# True while a window has the keyboard.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }

# Presses Escape and waits up to 10 s for the window of a title to go. A new
# window gets the keyboard from the window manager a moment after it shows
# (as a user sees it come up before pressing a key): Escape waits up to 10 s
# for that.
escape_closes() {
    local pattern=$1 window
    window=$(xdotool search --name "$pattern" 2>/dev/null | head -1 || true)
    wait_until 100 has_focus "$window" || true
    xdotool key Escape
    wait_until 100 no_window "$pattern"
}

# The brightness (r + g + b) of the screen's pixel at the middle of a control.
middle_brightness() {
    local x y w h hex
    read -r x y w h <<<"$(component_rect "$1")"
    hex=$(import -window root -crop "1x1+$((x + w / 2))+$((y + h / 2))" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}')
    echo $((16#${hex:1:2} + 16#${hex:3:2} + 16#${hex:5:2}))
}

recording="$work/talk.wav"
cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"

#---- 1. Keys from the start, and after the Export window closed ----------------
"$program" "$recording" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }

export_window=$(press_until_window ctrl+shift+e '^Export$' 20)
[ -n "$export_window" ] || { echo "Ctrl+Shift+E opened no export window within 100 s of the start, without a click"; exit 1; }
escape_closes '^Export$' || { echo "Escape did not close the export window"; exit 1; }
echo "from the start: Ctrl+Shift+E opened the export window; Escape closed it"
# The keyboard is back with the main window once the window manager gave it back.
wait_until 100 has_focus "$main" || { echo "the main window did not get the keyboard back"; exit 1; }

# The play button's middle lies in the play triangle, and between the two
# bars of the pause pictogram that it shows while playing.
[ -n "$(wait_for_component play 50)" ] || { echo "the play button is not showing"; exit 1; }
[ "$(middle_brightness play)" -gt 200 ] || { echo "the play button does not show the play triangle"; exit 1; }
xdotool key space
playing() { [ "$(middle_brightness play)" -lt 60 ]; }
wait_until 100 playing || { echo "Space after the export window closed did not start playback"; exit 1; }
echo "Space started playback"

export_window=$(press_until_window ctrl+shift+e '^Export$' 1)
[ -n "$export_window" ] || { echo "Ctrl+Shift+E did not open the export window a second time"; exit 1; }
escape_closes '^Export$' || { echo "Escape did not close the export window"; exit 1; }
echo "Ctrl+Shift+E opened the export window again"

close_and_expect_clean_exit "$main" "keys from the start"

#---- 2. Keys after the question about remembered edits closed ------------------
remember_edits_for "$recording"

"$program" "$recording" >>"$log" 2>&1 &
pid=$!
main=$(wait_for_main_window 200)
[ -n "$main" ] || { echo "no main window appeared"; exit 1; }
question=$(wait_for_window '^Continue where you left off' 300)
[ -n "$question" ] || { echo "no question about the remembered edits within 30 s"; exit 1; }

# Centred on the main window (the window manager may take a moment to place
# it). xwininfo gives a window's place on the screen below the frame the
# window manager adds.
centre_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                              /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x + int(w / 2), y + int(h / 2) }'
}
centred=""
for _ in $(seq 1 100); do
    read -r main_x main_y <<<"$(centre_of "$main")"
    read -r ask_x ask_y <<<"$(centre_of "$question")"
    dx=$((main_x - ask_x))
    dy=$((main_y - ask_y))
    if [ "${dx#-}" -le 3 ] && [ "${dy#-}" -le 3 ]; then
        centred=yes
        break
    fi
    sleep 0.1
done
[ -n "$centred" ] || { echo "the question is not centred on the main window (off by $dx, $dy)"; xwininfo -id "$main"; xwininfo -id "$question"; cat "$VELLORA_COMPONENT_MAP"; exit 1; }
echo "the question is centred on the main window"

escape_closes '^Continue where you left off' || { echo "Escape did not close the question"; exit 1; }
wait_until 100 has_focus "$main" || { echo "the main window did not get the keyboard back"; exit 1; }
export_window=$(press_until_window ctrl+shift+e '^Export$' 2)
[ -n "$export_window" ] || { echo "Ctrl+Shift+E after the question closed opened no export window"; exit 1; }
escape_closes '^Export$' || { echo "Escape did not close the export window"; exit 1; }
echo "after Escape on the question, Ctrl+Shift+E opened the export window"

close_and_expect_clean_exit "$main" "keys after the question"
