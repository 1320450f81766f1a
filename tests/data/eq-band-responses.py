#!/usr/bin/python3
# Makes eq-band-responses.txt: the magnitude in dB of each equaliser band's
# analogue prototype, from scipy.signal.freqs, for the EqBand tests.
# Run it again only when the cases below change:
#     /usr/bin/python3 tests/data/eq-band-responses.py > tests/data/eq-band-responses.txt
import numpy as np
from scipy.signal import freqs

def prototype(kind, q, gain_db):
    """Numerator and denominator in s (s = j f / f0) and the number of sections."""
    a = 10.0 ** (gain_db / 40.0)
    if kind == 1:    # bell
        return [1, a / q, 1], [1, 1 / (a * q), 1], 1
    if kind == 2:    # low shelf
        k = np.sqrt(a) / q
        return [a, a * k, a * a], [a, k, 1], 1
    if kind == 3:    # high shelf
        k = np.sqrt(a) / q
        return [a * a, a * k, a], [1, k, a], 1
    if kind in (4, 7, 8):  # low cut, 1, 2 or 4 sections
        return [1, 0, 0], [1, 1 / q, 1], {4: 1, 7: 2, 8: 4}[kind]
    if kind in (5, 10, 11):  # high cut
        return [1], [1, 1 / q, 1], {5: 1, 10: 2, 11: 4}[kind]
    if kind == 6:
        return [1, 0], [1, 1], 1
    if kind == 9:
        return [1], [1, 1], 1
    raise ValueError(kind)

def cascade(b, a, sections):
    bb, aa = [1.0], [1.0]
    for _ in range(sections):
        bb, aa = np.polymul(bb, b), np.polymul(aa, a)
    return bb, aa

cases = [
    (1, 120.0, 3.0, -15.0), (1, 1000.0, 0.7, 6.0), (1, 3650.0, 4.0, -3.0), (1, 250.0, 30.0, 12.0),
    (2, 140.0, 0.707, -4.0), (2, 500.0, 1.5, 9.0),
    (3, 6000.0, 0.707, 5.0), (3, 2000.0, 2.0, -8.0),
    (4, 100.0, 0.7071, 0.0), (4, 80.0, 2.5, 0.0),
    (5, 8000.0, 0.7071, 0.0), (5, 3000.0, 0.5, 0.0),
    (6, 100.0, 1.0, 0.0), (7, 100.0, 0.7071, 0.0), (8, 100.0, 0.7071, 0.0), (8, 60.0, 1.2, 0.0),
    (9, 5000.0, 1.0, 0.0), (10, 5000.0, 0.7071, 0.0), (11, 12000.0, 0.9, 0.0),
]
frequencies = np.geomspace(10.0, 24000.0, 25)

print("# kind f0 q gain frequency dB")
for kind, f0, q, gain in cases:
    # The band holds its numbers as 32-bit floats.
    f0, q, gain = float(np.float32(f0)), float(np.float32(q)), float(np.float32(gain))
    b, a, sections = prototype(kind, q, gain)
    b, a = cascade(b, a, sections)
    _, h = freqs(b, a, worN=frequencies / f0)
    for f, value in zip(frequencies, h):
        db = max(20 * np.log10(max(abs(value), 1e-10 ** sections)), -200.0)
        print(f"{kind} {f0:g} {q:g} {gain:g} {f:.6f} {db:.9f}")
