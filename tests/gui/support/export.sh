# The export as a user makes it, for the whole-program scripts (source after
# common.sh): Ctrl+Shift+E, "Choose where to save...", Return in the file
# dialog to save under the proposed name, then the "Saved and checked" report
# kept in $work/export_report.txt and closed with Return.

# True while the file dialog is mapped on the screen (a window that is being
# closed may still exist for a moment without showing).
chooser_showing() {
    xdotool search --onlyvisible --name '^Save the edited audio$' 2>/dev/null | grep -qx "$1"
}

# Presses Return in the file dialog to save. Return goes only to the dialog
# while it shows and has the focus, and again only once it has had 15 s to
# close: once it has closed (or is closing), a Return would reach the
# export's progress window and press its Cancel, and the export would end
# without a word (a busy machine can take seconds to close the dialog).
save_in_chooser() {
    local chooser=$1
    for _ in 1 2 3 4 5; do
        chooser_showing "$chooser" || break
        xdotool windowactivate --sync "$chooser" 2>/dev/null || continue
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$chooser" ] || continue
        xdotool key Return
        for _ in $(seq 1 150); do
            chooser_showing "$chooser" || break
            sleep 0.1
        done
    done
}

# Opens the Export dialog with Ctrl+Shift+E and its "Choose where to save...",
# and prints the file dialog's window id. While the program answers "One
# moment" (something the export needs is still being measured), the answer
# is closed and the export asked for again; a key or click that reached a
# window still settling into place is made again. Uses $main (the main
# window). Fails with a message (on stderr) when a window didn't come.
open_export_file_dialog() {
    local dialog="" moment="" chooser=""
    for _ in $(seq 1 60); do
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        click_component details >/dev/null || true
        xdotool key ctrl+shift+e
        moment=""
        for _ in $(seq 1 30); do
            dialog=$(xdotool search --name '^Export$' 2>/dev/null | head -1 || true)
            moment=$(xdotool search --name '^One moment$' 2>/dev/null | head -1 || true)
            [ -n "$dialog$moment" ] && break
            sleep 0.1
        done
        [ -n "$dialog" ] && break
        if [ -n "$moment" ]; then
            echo "One moment: asked again" >&2
            xdotool windowactivate --sync "$moment" key Return 2>/dev/null || xdotool key Return
            sleep 0.3
        fi
    done
    [ -n "$dialog" ] || { echo "Ctrl+Shift+E showed no Export dialog" >&2; return 1; }

    for _ in 1 2 3 4 5; do
        click_component "exportDialog/save" >/dev/null || true
        chooser=$(wait_for_window '^Save the edited audio$' 30)
        [ -n "$chooser" ] && break
    done
    [ -n "$chooser" ] || { echo "no file dialog after Choose where to save..." >&2; return 1; }
    echo "$chooser"
}

# Exports 24-bit (the dialog's default) under the proposed name (see
# open_export_file_dialog). Uses $main (the main window) and $pid (the
# program). Fails with a message.
export_with_proposed_name() {
    local chooser="" report=""
    chooser=$(open_export_file_dialog) || return 1
    save_in_chooser "$chooser"

    report=$(wait_for_window '^Saved and checked$' 600)
    if [ -z "$report" ]; then
        echo "no \"Saved and checked\" report; the program's windows:"
        xdotool search --pid "$pid" --name . getwindowname %@ 2>/dev/null || true
        return 1
    fi
    # The report's text as the window lists it, for the scripts to read
    # ($work/export_report.txt; empty when it was not listed in time).
    wait_until 50 grep -q '^alert/Saved_and_checked' "$VELLORA_COMPONENT_MAP" || true
    grep '^alert/Saved_and_checked' "$VELLORA_COMPONENT_MAP" >"$work/export_report.txt" || true
    xdotool windowactivate --sync "$report" 2>/dev/null || true
    xdotool key Return
}

# Starts the program on a project (source background.sh too) and waits for
# its window and for the clean-up analysis to end. Sets $pid and $main; the
# program's output goes to $log.
open_project_and_wait() {
    "$program" "$1" >>"$log" 2>&1 &
    pid=$!
    watch_background

    main=$(wait_for_main_window 200)
    [ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
    wait_for_background_end
}

# Copies the speech test recording into the work folder. Sets $recording,
# $exported (the name the export proposes) and $memory (its memory file).
use_speech_copy() {
    recording="$work/talk.wav"
    exported="$work/talk_vl.wav"
    cp "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" "$recording"
    memory=$(memory_file_for "$recording")
}

# Writes a project on $recording with the Pauses off at a fixed -40 dB
# threshold plus the given settings (attributes of the session), opens it as
# open_project_and_wait does and brings the window forward. Sets $project.
open_speech_project() {
    local settings=$1
    project="$work/show.vl"
    local size
    size=$(stat -c %s "$recording")
    cat >"$project" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" threshold="-40" auto="0" bypass="1" $settings project="1"/>
EOF
    open_project_and_wait "$project"
    xdotool windowactivate --sync "$main" 2>/dev/null || true
}

# Opens a project as above and exports under the proposed name; fails unless
# the export is at the given path.
open_project_and_export() {
    local project=$1 exported=$2
    open_project_and_wait "$project"
    export_with_proposed_name || exit 1
    [ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
}
