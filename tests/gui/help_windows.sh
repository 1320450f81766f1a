#!/usr/bin/env bash
# Opens and closes the windows beside the main window the way a user does:
# F1 opens "How to Use Vellora" and Escape closes it; Help > About Vellora,
# clicked in the menu bar, opens "About Vellora" and Return closes it;
# Options > Audio Setup... opens "Audio Setup" and Escape closes it; Help >
# Check for Updates... on the build's own ".invalid" server host says it
# couldn't reach it. Then the program is closed and must end cleanly.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/help_windows.log"
: >"$log"

source "$(dirname "$0")/support/common.sh"

# Says what went wrong, keeps a picture of the screen and the component map, and fails.
fail() {
    echo "$1"
    import -window root "$out/help_windows-failed.png" 2>/dev/null || true
    cp "$VELLORA_COMPONENT_MAP" "$out/help_windows-failed-map.txt" 2>/dev/null || true
    exit 1
}

"$program" >>"$log" 2>&1 &
pid=$!

main=$(wait_for_main_window 200)
[ -n "$main" ] || fail "no main window appeared"

# Clicks a control of the main window. The map gives screen rectangles as the
# framework sees them; on a loaded machine the framework at times misses that
# the window manager moved the window when it maximised it, so the click is
# placed relative to where the window really is (the menu bar sits at the
# window's top left, and xwininfo says where that is).
click_in_main() {
    local rect x y w h bx by before
    rect=$(wait_for_component "$1" 100)
    [ -n "$rect" ] || fail "no control '$1' is showing"
    read -r x y w h <<<"$rect"
    read -r bx by _ <<<"$(component_rect menuBar)"
    read -r X Y <<<"$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')"
    # A moment between arriving and clicking, as a hand leaves: the framework
    # takes a menu bar click that comes with the pointer's arrival as a
    # passing touch and closes the menu again.
    xdotool mousemove --sync $((x - bx + X + w / 2)) $((y - by + Y + h / 2))
    sleep 0.3
    before=$(clicks_taken)
    xdotool click 1
    # The map shows what the click did once it counts it as taken.
    wait_for_click_taken "$before" || true
}

# Waits up to a number of tenths of a second for a window of a title to come
# (prints its id) or, with "gone", to go.
wait_for_title() {
    local title=$1 tries=$2 want=${3:-shown} found
    for _ in $(seq 1 "$tries"); do
        found=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ "$want" = shown ] && [ -n "$found" ]; then echo "$found"; return 0; fi
        if [ "$want" = gone ] && [ -z "$found" ]; then return 0; fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Presses a key in a window, as a user does after clicking into it.
press_in() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
}

# Opens a window from the menu bar: clicks a menu, then an item of its popup,
# and prints the id of the window of a title that comes. A popup takes no
# click in its first quarter of a second (the item is clicked again while the
# popup stays), and the framework closes a menu by itself when it finds none
# of the program's windows focused at that moment (the window is brought
# forward and the menu opened again). A loaded machine is given its time.
open_from_menu() {
    local menu=$1 item=$2 title=$3 rect x y w h window root before
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    for attempt in 1 2 3 4; do
        # The framework counts itself the active program only when it hears a
        # window of its own gain the focus: after a window it closed lost the
        # focus, that news may come last, and activating a window that already
        # has the focus tells it nothing. So the focus goes away and comes back.
        xdotool windowfocus --sync "$root" 2>/dev/null || true
        # The pointer leaves the menu bar too, so it arrives at the menu afresh.
        xdotool mousemove --window "$main" 400 400 2>/dev/null || true
        sleep 0.2
        # The framework learns that its window is active a moment after the window system says so.
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        sleep 0.3
        click_in_main "$menu"
        rect=$(wait_for_component "popup/$item" 50)
        if [ -z "$rect" ]; then
            echo "$title, try $attempt: the menu $menu did not open" >>"$log"
            continue
        fi
        read -r x y w h <<<"$rect"
        sleep 0.3
        for _ in 1 2 3; do
            xdotool mousemove --sync $((x + w / 2)) $((y + h / 2))
            sleep 0.2
            before=$(clicks_taken)
            xdotool click 1
            # Once the map counts the click, it shows whether the menu took it.
            wait_for_click_taken "$before" || true
            is_showing "popup/$item" || break
            echo "$title, try $attempt: the click on $item was not taken" >>"$log"
        done
        if window=$(wait_for_title "$title" 150); then
            echo "$window"
            return 0
        fi
        echo "$title, try $attempt: no window came" >>"$log"
        [ -n "$(component_rect "popup/$item")" ] && xdotool key Escape
    done
    return 1
}

# F1 in the main window (clicked first, as a user would) opens the guide; Escape closes it.
click_in_main waveform
press_in "$main" F1
help=$(wait_for_title "How to Use Vellora" 150) || fail "F1 opened no 'How to Use Vellora' window"
press_in "$help" Escape
wait_for_title "How to Use Vellora" 150 gone || fail "Escape did not close 'How to Use Vellora'"

# Help > About Vellora, clicked in the menu bar; Return closes the box.
about=$(open_from_menu menuHelp About_Vellora "About Vellora") ||
    fail "Help > About Vellora opened no 'About Vellora' window"
press_in "$about" Return
wait_for_title "About Vellora" 150 gone || fail "Return did not close 'About Vellora'"

# Options > Audio Setup...; Escape closes it.
setup=$(open_from_menu menuOptions Audio_Setup... "Audio Setup") ||
    fail "Options > Audio Setup... opened no 'Audio Setup' window"
press_in "$setup" Escape
wait_for_title "Audio Setup" 150 gone || fail "Escape did not close 'Audio Setup'"

# Help > Check for Updates... on the build's own host: nobody answers there.
dialog=$(open_from_menu menuHelp Check_for_Updates... "Check for Updates") ||
    fail "Help > Check for Updates... showed no dialog"
[ -n "$(wait_for_component alert/Check_for_Updates 150)" ] || fail "the update dialog is not in the component map"
line=$(grep '^alert/Check_for_Updates ' "$VELLORA_COMPONENT_MAP" || true)
case "$line" in
    *"Couldn't reach "*".invalid. Check your internet connection and try again."*) ;;
    *) fail "unexpected update dialog: $line" ;;
esac
press_in "$dialog" Return
wait_for_title "Check for Updates" 150 gone || fail "Return did not close the update dialog"

close_and_expect_clean_exit "$main" "help windows"
