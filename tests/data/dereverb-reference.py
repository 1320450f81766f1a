#!/usr/bin/python3
# The de-reverberation written out afresh in numpy, in double, for the
# DereverberationTest: the frames of a mono signal, the learned echo taken
# away (never louder, never under its floor), the late-reverberation gain
# against the frames about 50 ms back, each frame's gains smoothed across the
# bins and the frames added back together.
#
#     dereverb-reference.py INPUT.f32 TAPS.c64|none AMOUNT ROOM SPEECH.u8|none RATE OUTPUT.f64
#
# INPUT: the mono signal, float32. TAPS: per bin 10 complex64 taps, bin after
# bin, or "none" for no learned echo. AMOUNT: 0 to 100 %. ROOM: seconds.
# SPEECH: one byte per 10 ms frame of the clean-up features, not 0 where the
# speaker talks; the tail weight is 1 while talking and for three quarters of
# the room's time after, then falls to 0 at the full time. "none" when there
# are no clean-up features: the weight is then 1 everywhere. OUTPUT receives
# the processed signal as float64.
import sys
import numpy as np

inp, taps_path, amount, room, speech_path, rate, out_path = sys.argv[1:8]
x = np.fromfile(inp, dtype=np.float32).astype(np.float64)
amount, room, rate = float(amount), float(room), float(rate)

n = 4096 if rate > 60000 else 2048
hop = n // 4
bins = n // 2 + 1
feature_hop = int(np.floor(rate * 0.01 + 0.5))
lag = max(int(np.floor(0.05 * rate / hop + 0.5)), 1)

u = min(max(amount, 0.0), 100.0) / 100.0
over_subtraction = 1.5 * u + 0.5
gain_floor = 10 ** (-18 * u / 20)
prediction_weight = min(1.25 * u, 1.0)
prediction_floor = 10 ** (-30 * u / 20)
decay = 10 ** (-6 * (lag * hop / rate) / max(room, 0.1))   # the room's power decay over the lag

window = np.sqrt(0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n))
taps = None if taps_path == "none" else np.fromfile(taps_path, dtype=np.complex64).astype(np.complex128).reshape(bins, 10)

# The tail weight of each feature frame: V frames of the room's time, R of them at 1.
tail_weights = None
if speech_path != "none":
    speech = np.fromfile(speech_path, dtype=np.uint8)
    v = max(int(np.floor(min(max(room, 0.1), 3.0) * rate / feature_hop + 0.5)), 5)
    r = v * 3 // 4
    ramp = v - r if v - r >= 2 else 1
    tail_weights = np.zeros(len(speech))
    since = 1 << 30
    for k, talking in enumerate(speech):
        since = 0 if talking else since + 1
        if since <= v:
            tail_weights[k] = 1.0 if since < r else (v - since) / ramp


def spectrum(a):
    segment = np.zeros(n)
    lo, hi = max(a * hop, 0), min(a * hop + n, len(x))
    if lo < hi:
        segment[lo - a * hop:hi - a * hop] = x[lo:hi]
    return np.fft.rfft(segment * window)


def tail_weight(a):
    if tail_weights is None:
        return 1.0
    k = (a * hop + n // 2) // feature_hop
    return tail_weights[k] if 0 <= k < len(tail_weights) else 0.0


cache = {}


def dereverberated(a):
    if a in cache:
        return cache[a]
    X = spectrum(a)
    Y = X.copy()
    c = tail_weight(a)
    if taps is not None and c > 0:
        predicted = np.zeros(bins, dtype=complex)
        for i in range(10):
            predicted += np.conj(taps[:, i]) * spectrum(a - 3 - i)
        before = np.abs(X[1:])
        y = X[1:] - c * prediction_weight * predicted[1:]
        after = np.abs(y)
        louder = after > before
        y[louder] *= before[louder] / after[louder]
        under = ~louder & (after < prediction_floor * before)
        vanished = under & (after <= 1e-30)
        y[vanished] = prediction_floor * X[1:][vanished]
        scaled = under & ~vanished
        y[scaled] *= prediction_floor * before[scaled] / after[scaled]
        Y[1:] = y
    cache[a] = Y
    return Y


def band_sums(p, reach):
    padded = np.concatenate([np.full(reach, p[0]), p, np.full(reach, p[-1])])
    return sum(padded[reach + j:reach + j + bins] for j in range(-reach, reach + 1))


def late_reverb_gain(a, e):
    power = lambda b: np.abs(dereverberated(b)) ** 2
    now = power(a - 1) + power(a) + power(a + 1)
    back = power(a - lag - 1) + power(a - lag)
    pn, pl = band_sums(now, 1), band_sums(back, 1)
    qn, ql = band_sums(now, 4), band_sums(back, 4)
    r = (qn / 3) / np.maximum(ql / 2, 1e-20)
    decaying = np.clip((1 - r) / max(1 - decay, 0.05), 0, 1)
    g2 = 1 - (0.5 * decaying + 0.5) * e * over_subtraction * decay * (pl / 6) / np.maximum(pn / 9, 1e-20)
    return np.maximum(np.sqrt(np.maximum(g2, 0)), gain_floor)


out = np.zeros(len(x) + n)
first, last = -(n // hop) + 1, (len(x) - 1) // hop
for a in range(first, last + 1):
    e = tail_weight(a)
    g = late_reverb_gain(a, e) if e > 0 else np.ones(bins)
    smooth = 0.5 * g + 0.25 * np.concatenate([g[:1], g[:-1]]) + 0.25 * np.concatenate([g[1:], g[-1:]])
    frame = np.fft.irfft(smooth * dereverberated(a), n) * window * 0.5
    lo = a * hop
    if lo < 0:
        out[0:lo + n] += frame[-lo:]
    else:
        out[lo:lo + n] += frame
out[:len(x)].tofile(out_path)
