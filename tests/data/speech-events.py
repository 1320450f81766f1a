#!/usr/bin/python3
# Makes speech-events-48k-mono.wav: speech-48k-mono.wav with one plosive
# thump, one breath and one harsh consonant put in at known samples, for the
# plosive, breath and consonant tests and the window script that exports it.
# Run it again only when the sounds below change:
#     /usr/bin/python3 tests/data/speech-events.py
#
# - thump: samples 464640-467520 (9.68 s, 60 ms): 35 Hz rising in 2 ms and
#   dying away with a 20 ms time constant, peak about 0.2, just before the
#   word that starts at 9.74 s;
# - breath: samples 408000-427200 (8.5-8.9 s): noise band-passed 1.8-4 kHz at
#   an RMS of 0.006 (about -44 dBFS), faded in and out over 40 ms, in the
#   middle of the 1.6 s pause;
# - harsh consonant: samples 229920-230880 (4.79 s, 20 ms): noise band-passed
#   2.5-4.5 kHz at an RMS of 0.12, just before the word at 4.84 s.
import os
import struct
import sys

import numpy as np
from scipy.signal import butter, sosfilt

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'gui', 'support'))
from wav24 import read24  # noqa: E402

rate = 48000
THUMP_AT, THUMP_LENGTH = 464640, 2880
BREATH_AT, BREATH_LENGTH = 408000, 19200
BURST_AT, BURST_LENGTH = 229920, 960


def band_noise(length, rms, low, high, seed):
    x = np.random.default_rng(seed).standard_normal(length)
    x = sosfilt(butter(4, low, 'highpass', fs=rate, output='sos'), x)
    x = sosfilt(butter(4, high, 'lowpass', fs=rate, output='sos'), x)
    return x * rms / np.sqrt(np.mean(x ** 2))


def write24(path, samples):
    values = np.clip(np.round(samples * (1 << 23)), -(1 << 23), (1 << 23) - 1).astype(np.int32)
    raw = np.stack([values & 0xff, (values >> 8) & 0xff, (values >> 16) & 0xff], axis=1).astype(np.uint8).tobytes()
    header = b'RIFF' + struct.pack('<I', 36 + len(raw) + (len(raw) & 1)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 3, 3, 24)
    header += b'data' + struct.pack('<I', len(raw))
    with open(path, 'wb') as f:
        f.write(header + raw + b'\0' * (len(raw) & 1))  # a chunk ends on an even byte


speech = read24(os.path.join(here, 'speech-48k-mono.wav'))

t = np.arange(THUMP_LENGTH) / rate
thump = 0.25 * np.sin(2 * np.pi * 35 * t) * np.exp(-t / 0.02) * np.minimum(1.0, t / 0.002)
speech[THUMP_AT:THUMP_AT + THUMP_LENGTH] += thump

fade = int(0.04 * rate)
i = np.arange(BREATH_LENGTH)
air = band_noise(BREATH_LENGTH, 0.006, 1800, 4000, 7) * np.minimum(1.0, np.minimum(i, BREATH_LENGTH - i) / fade)
speech[BREATH_AT:BREATH_AT + BREATH_LENGTH] += air

speech[BURST_AT:BURST_AT + BURST_LENGTH] += band_noise(BURST_LENGTH, 0.12, 2500, 4500, 11)

write24(os.path.join(here, 'speech-events-48k-mono.wav'), speech)
