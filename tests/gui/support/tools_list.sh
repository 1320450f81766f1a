# Opening a tool's panel from the tools list, for the whole-program scripts
# (source after common.sh).

# Opens a tool's panel from its row in the tools list, until a control of
# the panel shows. The Tools tab opens and closes the list by turns, and on
# a busy machine its click may take effect seconds later: it is clicked only
# while the row is not showing, and each click gets 5 s to show the row, so
# a second click does not close the list the first one is still opening.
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
