# Opening a tool's panel from the tools list and pressing its controls, for
# the whole-program scripts (source after common.sh). On a busy machine a
# click may take effect seconds after it was sent, and a second click would
# undo it: each click here gets seconds to show before another is sent.

# Opens a tool's panel from its row in the tools list, until a control of
# the panel shows. The Tools tab opens and closes the list by turns: it is
# clicked only while the row is not showing, and each click gets 5 s to show
# the row.
open_from_tools_list() {
    local row=$1 shown=$2
    for _ in $(seq 1 10); do
        [ -n "$(component_rect "$shown")" ] && return 0
        if [ -z "$(component_rect "$row")" ]; then
            click_component toolsTab || true
            wait_for_component "$row" 50 >/dev/null
        fi
        if [ -n "$(component_rect "$row")" ]; then
            click_component "$row" || true
            [ -n "$(wait_for_component "$shown" 50)" ] && return 0
        fi
    done
    return 1
}

# Presses a button that lights when it takes until a check (the command
# after the button's ID) succeeds: clicked only while it is not lit in the
# window's list, and given 15 s to take before it is clicked again.
press_until() {
    local button=$1
    shift
    for _ in 1 2 3; do
        "$@" && return 0
        component_is_on "$button" || click_component "$button" || true
        wait_until 150 "$@" && return 0
    done
    "$@"
}
