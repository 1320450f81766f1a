# The noisy recording of the whole-program scripts and the check of its
# export (source after common.sh): the speech test recording with pink noise
# 25 dB under the words, 24-bit.

# Writes the noisy recording to the given file, and the speech before the
# noise (32-bit float, raw) to $work/speech.f32 for the check. The pink noise
# comes from sox and is set 25 dB under the RMS of the words (the 10 ms frames
# within 30 dB of the loudest). The same file every run: sox draws its noise
# and its dither repeatably (-R), so a pass or a failure is the program's.
make_noise_recording() {
    local recording=$1
    local seconds
    sox -R "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav" -t f32 -c 1 "$work/speech.f32"
    seconds=$(soxi -D "$VELLORA_TEST_DATA_DIR/speech-48k-mono.wav")
    sox -R -n -r 48000 -c 1 -t f32 "$work/pink.f32" synth "$seconds" pinknoise
    # Debian's python3, which has numpy (another python3 may come first on the PATH).
    /usr/bin/python3 - "$work/speech.f32" "$work/pink.f32" "$work/mixed.f32" <<'PY'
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
    sox -R -t f32 -r 48000 -c 1 "$work/mixed.f32" -b 24 "$recording"
}

# Checks an export of the noisy recording with numpy against the noise
# reduction in dB: in every pause of 0.9 s or more (0.15 s off each end) the
# level is down by the reduction within 1 dB, and over the words the
# 300 Hz - 3.4 kHz level is within 1 dB of the recording's. Where the words
# and the pauses are comes from the speech before the noise.
check_noise_reduced() {
    local recording=$1 exported=$2 reduction=$3
    /usr/bin/python3 - "$work/speech.f32" "$recording" "$exported" "$reduction" "$(dirname "${BASH_SOURCE[0]}")" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[5])
from wav24 import read24

clean = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
noisy, exported = read24(sys.argv[2]), read24(sys.argv[3])
reduction = float(sys.argv[4])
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
    assert abs(drop + reduction) <= 1.0, f"the pause at {a / rate:.2f} s went {drop:+.2f} dB, not -{reduction:g}"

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
}
