# Helpers shared by the whole-program scripts. They expect $pid to hold the
# program's process id once it has been started.

# A scratch folder $work, removed at the end, whose "data" folder the program
# uses as its data folder; the program, if still running then, is killed.
work="$(mktemp -d)"
export VELLORA_DATA_DIR="$work/data"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits for a window whose title matches a pattern, up to a number of tenths
# of a second; prints its id (nothing when none came or the program ended).
wait_for_window() {
    local pattern=$1 tries=$2 found=""
    for _ in $(seq 1 "$tries"); do
        found=$(xdotool search --name "$pattern" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$found"
}

# Waits up to 10 s for the program to end; fails when it does not, or ends badly.
expect_clean_exit() {
    local what=$1 status=0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$what: the program did not quit within 10 s of the close request"
        exit 1
    fi
    wait "$pid" || status=$?
    pid=""
    echo "$what: exit status $status"
    [ "$status" -eq 0 ] || exit 1
}

# The recording memory file of a recording in $VELLORA_DATA_DIR/Sessions: the
# recording's name without extension, " - ", and a hash of its full path
# (h = h * 101 + code point of each lower-cased character, in 64 bits, in hex).
memory_file_for() {
    local recording=$1 base key
    base=$(basename "$recording")
    base=${base%.*}
    key=$(python3 -c '
import sys
h = 0
for c in sys.argv[1].lower():
    h = (h * 101 + ord(c)) % (1 << 64)
print(format(h, "x"))' "$recording")
    echo "$VELLORA_DATA_DIR/Sessions/$base - $key.xml"
}
