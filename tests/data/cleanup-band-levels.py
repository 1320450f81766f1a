#!/usr/bin/python3
# Makes cleanup-band-levels.txt: the frame levels in dB of the clean-up pass's
# six bands (10 ms frames) for tones and noise of known level, the filters
# being scipy's fourth-order Butterworth designs (scipy.signal.butter, sosfilt)
# run in double from rest. Run it again only when the cases below change:
#     /usr/bin/python3 tests/data/cleanup-band-levels.py > tests/data/cleanup-band-levels.txt
#
# A signal is one spec per channel, joined by commas:
#     sine:HZ:AMPLITUDE   amplitude x sin(2 pi HZ n / rate), in double, as float32
#     noise:AMPLITUDE:SEED   amplitude x (s / 2^30 - 1), s the state of the
#                            generator s = (1103515245 s + 12345) mod 2^31 started
#                            at SEED and stepped once before each sample, as float32
# Each signal lasts one second.
import numpy as np
from scipy.signal import butter, sosfilt


def channel(spec, rate):
    kind, *values = spec.split(":")
    n = np.arange(int(rate))
    if kind == "sine":
        hz, amplitude = float(values[0]), float(values[1])
        return (amplitude * np.sin(2 * np.pi * hz * n / rate)).astype(np.float32)
    if kind == "noise":
        amplitude, state = float(values[0]), int(values[1])
        out = np.empty(len(n), dtype=np.float32)
        for i in range(len(n)):
            state = (1103515245 * state + 12345) % (1 << 31)
            out[i] = np.float32(amplitude * (state / float(1 << 30) - 1.0))
        return out
    raise ValueError(spec)


def fourth_order(kind, hz, rate):
    return butter(4, min(hz, 0.45 * rate), btype=kind, fs=rate, output="sos")


def bands(x, rate):
    """The six band signals, in the order the table lists them."""
    x = x.astype(np.float64)
    above90 = sosfilt(fourth_order("highpass", 90.0, rate), x)
    return [
        sosfilt(fourth_order("lowpass", 90.0, rate), x),                        # below 90 Hz
        sosfilt(fourth_order("lowpass", 500.0, rate), above90),                 # 90 to 500 Hz
        sosfilt(fourth_order("highpass", 2000.0, rate), x),                     # above 2 kHz
        x,                                                                      # unfiltered
        sosfilt(fourth_order("highpass", min(0.4 * rate, 5000.0), rate), x),    # above 5 kHz
        sosfilt(fourth_order("lowpass", 50.0, rate), x),                        # below 50 Hz
    ]


cases = [
    (48000, "sine:50:0.5"),
    (48000, "sine:90:0.5"),
    (48000, "sine:500:0.5"),
    (48000, "sine:2000:0.5"),
    (48000, "sine:5000:0.5"),
    (48000, "noise:0.5:1"),
    (48000, "sine:300:0.4,noise:0.2:2"),
    (44100, "sine:1000:0.5,sine:6000:0.25"),
    (8000, "sine:3200:0.5"),
    (8000, "noise:0.5:3"),
]

print("# rate signal frame below90 band90To500 above2k level above5k below50")
for rate, signal in cases:
    hop = round(rate * 0.01)
    per_channel = [bands(channel(spec, rate), rate) for spec in signal.split(",")]
    frames = int(rate) // hop
    for frame in list(range(0, frames, 7)) + [frames - 1]:
        at = slice(frame * hop, (frame + 1) * hop)
        levels = []
        for b in range(6):
            total = sum(np.sum(ch[b][at] ** 2) for ch in per_channel)
            rms = np.float32(np.sqrt(total / (hop * len(per_channel))))
            levels.append(20 * np.log10(rms) if rms > 1e-5 else -100.0)
        print(f"{rate} {signal} {frame} " + " ".join(f"{v:.6f}" for v in levels))
