# The export as a user makes it, for the whole-program scripts (source after
# common.sh): Ctrl+Shift+E, "Choose where to save...", Return in the file
# dialog to save under the proposed name, then the window that tells how the
# export ended.
# The program answers "One moment" instead while something the export needs
# is still being measured; the export is then asked for again once that work
# is done (export_file).

source "$(dirname "${BASH_SOURCE[0]}")/background.sh"

# True while a window is mapped on the screen (a window that is being closed
# may still exist for a moment without showing).
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# True while the file dialog is mapped on the screen.
chooser_showing() {
    xdotool search --onlyvisible --name '^Save the edited audio$' 2>/dev/null | grep -qx "$1"
}

# True once the file dialog no longer shows.
chooser_gone() { ! chooser_showing "$1"; }

# The file dialog's question whether to replace an existing file, as the
# component map lists it.
replace_question=alert/File_already_exists

# True once a message (by its path in the component map) no longer shows.
gone() { ! is_showing "$1"; }

# Presses Return in the file dialog to save, and stops once the dialog has
# gone or asks whether to replace the file. Return goes only to the dialog
# while it shows, has the focus and asks nothing, and again only once it has
# had 15 s to close: once it has closed (or is closing), a Return would reach
# the export's progress window and press its Cancel, and the export would end
# without a word (a busy machine can take seconds to close the dialog).
save_in_chooser() {
    local chooser=$1
    for _ in 1 2 3 4 5; do
        is_showing "$replace_question" && return 0
        chooser_showing "$chooser" || return 0
        xdotool windowactivate --sync "$chooser" 2>/dev/null || continue
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$chooser" ] || continue
        is_showing "$replace_question" && return 0
        xdotool key Return
        for _ in $(seq 1 150); do
            is_showing "$replace_question" && return 0
            chooser_showing "$chooser" || return 0
            sleep 0.1
        done
    done
}

# Answers the question whether to replace the file with a click on its
# Overwrite until the question and the file dialog have gone; a click that
# reached the question before it had settled on the screen is made again.
answer_overwrite() {
    local chooser=$1
    for _ in 1 2 3 4 5; do
        if is_showing "$replace_question"; then
            click_and_wait "$replace_question/Overwrite" || true
            wait_until 100 gone "$replace_question" || continue
        fi
        wait_until 150 chooser_gone "$chooser" && return 0
    done
    return 1
}

# True for the Export dialog, and for a "One moment" answer while it shows.
export_dialog_or_moment() {
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = Export ] || is_viewable "$1"
}

# Opens the Export dialog with Ctrl+Shift+E and its "Choose where to save...",
# and prints the file dialog's window id. A key or click that reached a
# window still settling into place is made again (Ctrl+Shift+E does nothing
# until the first analysis is in). Uses $main (the main window). Returns 2
# when the program answered "One moment" instead of the Export dialog; fails
# with a message (on stderr) when a window didn't come.
open_export_file_dialog() {
    local window="" chooser=""
    for _ in $(seq 1 60); do
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        click_component details >/dev/null || true
        xdotool key ctrl+shift+e
        window=$(wait_for_window '^(Export|One moment)$' 30 export_dialog_or_moment)
        [ -n "$window" ] && break
    done
    [ -n "$window" ] || { echo "Ctrl+Shift+E showed no Export dialog" >&2; return 1; }
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = Export ] || return 2

    for _ in 1 2 3 4 5; do
        click_component "exportDialog/save" >/dev/null || true
        chooser=$(wait_for_window '^Save the edited audio$' 30)
        [ -n "$chooser" ] && break
    done
    [ -n "$chooser" ] || { echo "no file dialog after Choose where to save..." >&2; return 1; }
    echo "$chooser"
}

# True once no "One moment" answer is mapped on the screen.
no_moment_window() { [ -z "$(xdotool search --onlyvisible --name '^One moment$' 2>/dev/null || true)" ]; }

# Closes the "One moment" answer with a click on its OK (made again while
# the answer still shows), prints what it said, and waits for the work it
# named: until no background thread of the program has run for a while.
# Fails with a message when the answer stayed or the work did not end.
take_one_moment() {
    local said
    wait_until 50 is_showing alert/One_moment/OK || true
    said=$(grep '^alert/One_moment ' "$VELLORA_COMPONENT_MAP" 2>/dev/null | cut -d' ' -f6- || true)
    echo "${said:-One moment}"
    for _ in 1 2 3 4 5; do
        is_showing alert/One_moment || break
        click_and_wait alert/One_moment/OK || true
        wait_until 100 gone alert/One_moment || true
    done
    is_showing alert/One_moment && { echo "a click on OK did not close \"One moment\""; return 1; }
    wait_until 100 no_moment_window || { echo "\"One moment\" stayed on the screen"; return 1; }
    wait_for_background_quiet || { echo "the program's background work did not end within three minutes"; return 1; }
    echo "the background work ended: the export is asked for again"
}

# The titles of the windows that end an export.
export_outcomes='Saved and checked|Saved, but the check FAILED|Export failed'

# Exports as the user does under the proposed name, and takes "One moment"
# wherever the program answers it: Ctrl+Shift+E, "Choose where to save...",
# and Return in the file dialog. With the argument "overwrite", the file
# dialog must ask whether to replace the file, and the question is answered
# with Overwrite (its text is kept in $export_question); without it, a
# question fails the export. When the program answers "One moment", after
# Ctrl+Shift+E or once the name has been chosen, the answer is closed, the
# work is waited for (take_one_moment), and all of it is done again: the
# dialog proposes the same name, as nothing was saved. Waits up to a minute
# for the window that ends the export; sets $outcome to it and
# $outcome_title to its title. Uses $main and $pid. Fails with a message.
export_file() {
    local replace=${1:-} chooser="" status window=""
    outcome=""
    outcome_title=""
    export_question=""
    for _ in $(seq 1 10); do
        status=0
        chooser=$(open_export_file_dialog) || status=$?
        if [ "$status" -eq 2 ]; then
            take_one_moment || return 1
            continue
        fi
        [ "$status" -eq 0 ] || return 1
        save_in_chooser "$chooser"
        if is_showing "$replace_question"; then
            export_question=$(grep "^$replace_question " "$VELLORA_COMPONENT_MAP" | cut -d' ' -f6- || true)
            [ "$replace" = overwrite ] || { echo "the file dialog asks: $export_question"; return 1; }
            answer_overwrite "$chooser" || { echo "a click on Overwrite did not answer the question"; return 1; }
        elif [ "$replace" = overwrite ]; then
            echo "the file dialog did not ask whether to replace the file"
            return 1
        fi

        window=$(wait_for_window "^(One moment|$export_outcomes)\$" 600 is_viewable)
        if [ -z "$window" ]; then
            echo "the export did not end; the program's windows:"
            xdotool search --pid "$pid" --name . getwindowname %@ 2>/dev/null || true
            return 1
        fi
        outcome_title=$(xdotool getwindowname "$window" 2>/dev/null || true)
        if [ "$outcome_title" != "One moment" ]; then
            outcome=$window
            return 0
        fi
        take_one_moment || return 1
    done
    echo "the program still answered \"One moment\" after ten tries"
    return 1
}

# Exports 24-bit (the dialog's default) under the proposed name (see
# export_file) and expects "Saved and checked". The report's text is kept in
# $work/export_report.txt, and the report closed with Return. Fails with a
# message.
export_with_proposed_name() {
    export_file || return 1
    if [ "$outcome_title" != "Saved and checked" ]; then
        echo "no \"Saved and checked\" report but \"$outcome_title\"; the program's windows:"
        xdotool search --pid "$pid" --name . getwindowname %@ 2>/dev/null || true
        grep '^alert/' "$VELLORA_COMPONENT_MAP" || true
        return 1
    fi
    # The report's text as the window lists it, for the scripts to read
    # ($work/export_report.txt; empty when it was not listed in time).
    wait_until 50 grep -q '^alert/Saved_and_checked' "$VELLORA_COMPONENT_MAP" || true
    grep '^alert/Saved_and_checked' "$VELLORA_COMPONENT_MAP" >"$work/export_report.txt" || true
    xdotool windowactivate --sync "$outcome" 2>/dev/null || true
    xdotool key Return
}

# Starts the program on a project and waits for its window and for the
# clean-up analysis to end. Sets $pid and $main; the program's output goes
# to $log.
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
