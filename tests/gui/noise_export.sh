#!/usr/bin/env bash
# Starts the program on a project whose recording is the speech test
# recording with pink noise 25 dB under the words, with the Pauses off and
# Noise on (a reduction of 10 dB, the default). Waits for the clean-up
# analysis to end, exports through the dialogs, waits for "Saved and
# checked", and checks the export with numpy: in every pause of 0.9 s or
# more (0.15 s off each end) the level is down by the reduction within 1 dB,
# and over the words the 300 Hz - 3.4 kHz level is within 1 dB of the input's.
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
log="$out/noise_export.log"
: >"$log"

here="$(dirname "$0")"
source "$here/support/common.sh"
source "$here/support/export.sh"
source "$here/support/background.sh"

speech="$work/speech.f32"
recording="$work/talk_noise.wav"
exported="$work/talk_noise_vl.wav"
project="$work/show.vl"

# The noisy recording: pink noise from sox, set 25 dB under the RMS of the
# words (the 10 ms frames within 30 dB of the loudest), then back to 24 bits.
sox "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" -t f32 -c 1 "$speech"
seconds=$(soxi -D "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav")
sox -n -r 48000 -c 1 -t f32 "$work/pink.f32" synth "$seconds" pinknoise
/usr/bin/python3 - "$speech" "$work/pink.f32" "$work/mixed.f32" <<'PY'
import sys
import numpy as np
speech = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
pink = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)[:len(speech)]
pink = np.pad(pink, (0, len(speech) - len(pink)))
frames = speech[:len(speech) // 480 * 480].reshape(-1, 480)
db = 10 * np.log10(np.mean(frames ** 2, axis=1) + 1e-20)
words = frames[db > db.max() - 30]
words_rms = np.sqrt(np.mean(words ** 2))
pink *= words_rms * 10 ** (-25 / 20) / np.sqrt(np.mean(pink ** 2))
(speech + pink).astype(np.float32).tofile(sys.argv[3])
PY
sox -t f32 -r 48000 -c 1 "$work/mixed.f32" -b 24 "$recording"

size=$(stat -c %s "$recording")
cat >"$project" <<EOF2
<?xml version="1.0" encoding="UTF-8"?>
<VelloraSession path="$recording" size="$size" threshold="-40" auto="0" bypass="1" cleannoiseOn="1" cleannoiseA="10" project="1"/>
EOF2

open_project_and_export "$project" "$exported"

/usr/bin/python3 - "$speech" "$recording" "$exported" "$here/support" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[4])
from wav24 import read24

clean = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
noisy, exported = read24(sys.argv[2]), read24(sys.argv[3])
assert len(exported) == len(noisy), f"length {len(exported)}, recording {len(noisy)}"
rate = 48000

# Where the words and the pauses are, from the speech before the noise: 10 ms
# frames within 40 dB of the loudest are words.
hop = 480
frames = clean[:len(clean) // hop * hop].reshape(-1, hop)
db = 10 * np.log10(np.mean(frames ** 2, axis=1) + 1e-20)
talking = db > db.max() - 40
pauses, start = [], None
for i, t in enumerate(list(talking) + [True]):
    if not t and start is None:
        start = i
    elif t and start is not None:
        if (i - start) * hop >= 0.9 * rate:
            pauses.append((start * hop, i * hop))
        start = None
assert len(pauses) >= 2, f"only {len(pauses)} pauses of 0.9 s or more"

def rms_db(x):
    return 10 * np.log10(np.mean(x ** 2) + 1e-30)

trim = int(0.15 * rate)
for a, b in pauses:
    drop = rms_db(exported[a + trim:b - trim]) - rms_db(noisy[a + trim:b - trim])
    print(f"pause {a / rate:.2f}-{b / rate:.2f} s: {drop:+.2f} dB")
    assert abs(drop + 10.0) <= 1.0, f"the pause at {a / rate:.2f} s went {drop:+.2f} dB, not -10"

# The words' band: 300 Hz to 3.4 kHz over the talking frames.
def band_db(x):
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / rate)
    spectrum[(f < 300) | (f > 3400)] = 0
    y = np.fft.irfft(spectrum, len(x))
    framed = y[:len(y) // hop * hop].reshape(-1, hop)[talking]
    return rms_db(framed)

change = band_db(exported) - band_db(noisy)
print(f"words, 300 Hz - 3.4 kHz: {change:+.2f} dB")
assert abs(change) <= 1.0, f"the words changed by {change:+.2f} dB"
print("export checked: the pauses are down by the reduction, the words kept their level")
PY

close_and_expect_clean_exit "$main" "after the export"
