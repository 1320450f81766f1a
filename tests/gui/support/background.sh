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
