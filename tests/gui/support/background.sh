# Waiting for the clean-up analysis of the whole-program scripts (source
# after common.sh; uses $pid and $work).

# Starts watching for the clean-up analysis: it runs on a "Vellora
# background" thread once the first analysis is in (thread names are cut to
# 15 characters). On a short recording it may come and go within a fraction
# of a second, so the watcher looks from the start: once such a thread has
# been seen, it counts as ended when none has shown for a second.
watch_background() {
    background_status="$work/background"
    # A script that starts the program again must not read the last run's end.
    rm -f "$background_status"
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

# Waits until no background thread of the program has run for two seconds
# (looked for every tenth of a second), up to three minutes; fails when the
# program ended or a thread still ran then. The window starts the work it
# puts off until things are quiet within a second of the last change, so two
# seconds without a thread mean that the work asked for so far is done.
wait_for_background_quiet() {
    local quiet=0
    for _ in $(seq 1 1800); do
        kill -0 "$pid" 2>/dev/null || return 1
        if grep -qs '^Vellora backgro' /proc/"$pid"/task/*/comm; then
            quiet=0
        else
            quiet=$((quiet + 1))
            [ "$quiet" -ge 20 ] && return 0
        fi
        sleep 0.1
    done
    return 1
}
