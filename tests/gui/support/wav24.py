"""Reading the 24-bit files the whole-program scripts export, for their numpy checks."""
import struct

import numpy as np


def read24(path, rate=48000, channels=1):
    """The samples of a 24-bit WAV file (plain or extensible format) as floats, one row per frame."""
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', f"{path}: not a WAV file"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif kind == b'data':
            samples = body
        at += 8 + size + (size & 1)
    tag, file_channels, file_rate, _, _, bits = fmt
    assert tag in (1, 65534) and bits == 24 and file_channels == channels and file_rate == rate, f"{path}: {fmt}"
    raw = np.frombuffer(samples[:len(samples) // 3 * 3], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
    values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
    values = np.where(values >= 1 << 23, values - (1 << 24), values)
    values = values / float(1 << 23)
    return values if channels == 1 else values.reshape(-1, channels)


def frame_levels_db(x, hop=480):
    """The RMS level in dB of each whole frame of `hop` samples (480: 10 ms at 48 kHz)."""
    frames = x[:len(x) // hop * hop].reshape(-1, hop)
    return 10 * np.log10(np.mean(frames ** 2, axis=1) + 1e-20)
