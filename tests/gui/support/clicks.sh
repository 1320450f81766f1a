# The clicks recording of the whole-program scripts and the check of its
# export (source after common.sh): the speech test recording with
# single-sample spikes of 0.8 at samples 96000 and 264000, 24-bit.

# Writes the clicks recording to the given file: spikes written into the
# samples, then back to 24 bits (in sox's repeatable mode: the same file every run).
make_clicks_recording() {
    local recording=$1
    sox -R "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" -t f32 -c 1 "$work/raw.f32"
    python3 - "$work/raw.f32" <<'PY'
import sys, array
a = array.array('f'); a.frombytes(open(sys.argv[1], 'rb').read())
for at in (96000, 264000):
    a[at] = 0.8
open(sys.argv[1], 'wb').write(a.tobytes())
PY
    sox -R -t f32 -r 48000 -c 1 "$work/raw.f32" -b 24 "$recording"
}

# Checks an export of the clicks recording with numpy: both spikes are gone,
# and everything else is the recording sample for sample, apart from a few
# stretches shorter than 5 ms each.
check_clicks_repaired() {
    local recording=$1 exported=$2
    # Debian's python3, which has numpy (another python3 may come first on the PATH).
    /usr/bin/python3 - "$recording" "$exported" "$(dirname "${BASH_SOURCE[0]}")" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[3])
from wav24 import read24

recording, exported = read24(sys.argv[1]), read24(sys.argv[2])
assert len(exported) == len(recording), f"length {len(exported)}, recording {len(recording)}"

# Both spikes are gone: what is left is far below the 0.8 of the spike.
for at in (96000, 264000):
    neighbours = np.concatenate([recording[at - 20:at], recording[at + 1:at + 21]])
    assert abs(exported[at]) < 0.08 and abs(exported[at]) < 2 * np.max(np.abs(neighbours)) + 0.01, \
        f"sample {at}: {exported[at]:.4f} (recording {recording[at]:.4f})"

# Everywhere else the recording itself, apart from a few short stretches.
changed = np.flatnonzero(exported != recording)
stretches = []
for i in changed:
    if stretches and i - stretches[-1][1] <= 1:
        stretches[-1][1] = i
    else:
        stretches.append([i, i])
print("changed stretches:", [(int(a), int(b) + 1) for a, b in stretches])
assert 2 <= len(stretches) <= 10, f"{len(stretches)} changed stretches"
for a, b in stretches:
    assert b + 1 - a < 240, f"stretch [{a}, {b + 1}) is 5 ms or longer"
for at in (96000, 264000):
    assert any(a <= at <= b for a, b in stretches), f"no repair covers {at}"
print("export checked: both clicks repaired, the rest untouched")
PY
}
