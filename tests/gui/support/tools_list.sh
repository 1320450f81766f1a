# Pressing a tool panel's controls, for the whole-program scripts (source
# after common.sh). On a busy machine a click may take effect seconds after
# it was sent, and a second click would undo it: each click here gets
# seconds to show before another is sent.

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
