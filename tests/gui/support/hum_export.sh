# The hum export of the whole-program scripts (source after common.sh,
# export.sh and background.sh): see hum_export_60.sh for what it does.

# Runs the whole check for one mains frequency (60 or 50 Hz). Uses $program,
# $out, $log, $here and $speech.
run_hum_export() {
    local hz=$1
    echo "== mains hum at $hz Hz"
    recording="$work/talk_hum$hz.wav"
    exported="$work/talk_hum${hz}_vl.wav"
    bash "$here/../support/make-hum-fixture.sh" "$speech" "$recording" "$hz"
    memory=$(memory_file_for "$recording")

    rm -f "$work/background"
    "$program" "$recording" >>"$log" 2>&1 &
    pid=$!
    watch_background

    main=$(wait_for_main_window 200)
    [ -n "$main" ] || { echo "no main window appeared"; cat "$log"; exit 1; }
    wait_for_background_end
    xdotool windowactivate --sync "$main" 2>/dev/null || true

    # Pauses off; the memory, written once something changed, then holds the hum preset too.
    turn_pauses_off || exit 1
    memory_has 'humFrequency="1"' || { echo "no Detected hum frequency in the memory"; cat "$memory"; exit 1; }
    memory_has 'humHarmonics="4"' || { echo "not the four harmonics found"; cat "$memory"; exit 1; }
    echo "the memory holds the Detected frequency with four harmonics"

    switch_tool_on humRow humPanel/removeHum 'humOn="1"' Hum || exit 1

    export_with_proposed_name || exit 1
    [ -f "$exported" ] || { echo "the export is not where it was proposed: $exported"; exit 1; }
    cp "$exported" "$out/" 2>/dev/null || true

    # Debian's python3, which has numpy (another python3 may come first on the PATH).
    /usr/bin/python3 - "$speech" "$recording" "$exported" "$hz" "$here/support" <<'PY'
import sys
import numpy as np

sys.path.insert(0, sys.argv[5])
from wav24 import read24

speech, x, y = (read24(p) for p in sys.argv[1:4])
mains = float(sys.argv[4])
rate = 48000.0
assert len(x) == len(y), f"length {len(y)}, recording {len(x)}"
clean = 0.5 * speech[:len(x)]  # the mix halved both the speech and the hum

def amplitude(s, f):
    """The peak amplitude of the sinusoid at exactly f in s (Hann-windowed projection)."""
    n = np.arange(len(s))
    w = np.hanning(len(s))
    return abs(np.sum(s * w * np.exp(-2j * np.pi * f * n / rate))) * 2 / np.sum(w)

# The inner pauses: 10 ms frames of the clean speech under -60 dBFS, in runs
# of at least 0.4 s that neither start nor end the file, less 0.1 s at each end.
frames = clean[:len(clean) // 480 * 480].reshape(-1, 480)
quiet = 10 * np.log10(np.mean(frames ** 2, axis=1) + 1e-20) < -60
pauses, i = [], 0
while i < len(quiet):
    j = i
    while j < len(quiet) and quiet[j] == quiet[i]:
        j += 1
    if quiet[i] and j - i >= 40 and i > 0 and j < len(quiet):
        pauses.append((i * 480 + 4800, j * 480 - 4800))
    i = j
assert len(pauses) >= 3, f"only {len(pauses)} inner pauses found"

def pause_power(s, f):
    """The power of the sinusoid at exactly f over the inner pauses, each weighted by its length."""
    return sum(amplitude(s[a:b], f) ** 2 * (b - a) for a, b in pauses)

for h in (1, 2, 3, 4):
    f = h * mains
    inner = 10 * np.log10(pause_power(y, f) / pause_power(x, f))
    whole = 20 * np.log10(amplitude(y - clean, f) / amplitude(x - clean, f))
    print(f"{f:.0f} Hz: inner pauses {inner:+.1f} dB, whole file without the speech {whole:+.1f} dB")
    assert inner <= -30, f"{f} Hz: only {inner:.1f} dB down in the inner pauses"
    assert whole <= -25, f"{f} Hz: only {whole:.1f} dB down over the whole file"
print(f"export checked: the {mains:.0f} Hz hum is gone from the pauses and under the words")
PY

    close_and_expect_clean_exit "$main" "after the export"
}
