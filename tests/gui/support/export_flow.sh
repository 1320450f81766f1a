# The steps of the whole-program scripts that export a recording: waiting
# for the clean-up analysis to end, and the export through its dialogs.
# Source after common.sh, with $pid set.

# Starts watching for the clean-up analysis: it runs on a "Vellora
# background" thread once the first analysis is in (thread names are cut to
# 15 characters). On a short recording it may come and go within a fraction
# of a second, so the watcher looks from the start: once such a thread has
# been seen, it counts as ended when none has shown for a second.
watch_background() {
    background_status="$work/background"
    (
        local seen="" quiet=0
        while kill -0 "$pid" 2>/dev/null; do
            if grep -qs '^Vellora backgro' /proc/"$pid"/task/*/comm; then
                seen=yes
                quiet=0
                echo running >"$background_status"
            elif [ -n "$seen" ]; then
                quiet=$((quiet + 1))
                if [ "$quiet" -ge 100 ]; then
                    echo ended >"$background_status"
                    exit 0
                fi
            fi
            sleep 0.01
        done
    ) &
}

# Waits up to a minute for the watched analysis to end; fails the script otherwise.
wait_for_background_end() {
    for _ in $(seq 1 600); do
        [ "$(cat "$background_status" 2>/dev/null)" = ended ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    case "$(cat "$background_status" 2>/dev/null)" in
        ended) echo "the clean-up analysis ran and ended" ;;
        running) echo "the background thread did not end within a minute"; exit 1 ;;
        *) echo "no background thread started"; exit 1 ;;
    esac
}

# Exports through Ctrl+Shift+E, the Export dialog (its defaults) and the file
# dialog under the proposed name, waits for "Saved and checked" and closes it.
# $1: the main window; $2: the file the export is expected at.
export_with_dialogs() {
    local main=$1 exported=$2 dialog="" chooser="" report=""
    # A click on the recording's details line puts the window in front with
    # the keyboard, as a user's first click would; the shortcut is tried
    # again while the window may still be settling.
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    for _ in 1 2 3 4 5; do
        click_component details
        xdotool key ctrl+shift+e
        dialog=$(wait_for_window '^Export$' 30)
        [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] || { echo "Ctrl+Shift+E showed no Export dialog"; exit 1; }
    # The dialog may still be moving into place when it first shows: a click
    # that missed is made again at where the dialog now lists its button.
    for _ in 1 2 3 4 5; do
        click_component "exportDialog/save"
        chooser=$(wait_for_window '^Save the edited audio$' 30)
        [ -n "$chooser" ] && break
    done
    [ -n "$chooser" ] || { echo "no file dialog after Choose where to save..."; exit 1; }
    # Return saves under the proposed name (the recording's, with "_vl"); a
    # key that reached the window before it took the keyboard is sent again.
    window_shows() { xdotool getwindowname "$1" >/dev/null 2>&1; }
    for _ in 1 2 3 4 5; do
        xdotool windowactivate --sync "$chooser" 2>/dev/null || true
        xdotool key Return
        for _ in $(seq 1 30); do
            window_shows "$chooser" || break
            sleep 0.1
        done
        window_shows "$chooser" || break
    done

    report=$(wait_for_window '^Saved and checked$' 600)
    if [ -z "$report" ]; then
        echo "no \"Saved and checked\" report; the program's windows:"
        xdotool search --pid "$pid" --name . getwindowname %@ 2>/dev/null || true
        exit 1
    fi
    [ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
    xdotool windowactivate --sync "$report" 2>/dev/null || true
    xdotool key Return
}
