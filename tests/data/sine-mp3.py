#!/usr/bin/python3
# Makes the MP3 test files sine-1k-{44k1,48k}-{mono,stereo}.mp3: one second
# (exactly one sample rate's worth of samples) of a 1 kHz sine starting at
# phase 0, at 0.5 of full scale, and in the stereo files at 0.25 on the right,
# encoded by the LAME encoder (Debian package lame) at a constant bit rate
# with its info frame, which tells a decoder the encoder's delay and padding.
# The files are kept in the repository; run this again only to remake them:
#     /usr/bin/python3 tests/data/sine-mp3.py
import math
import os
import struct
import subprocess
import tempfile
import wave

here = os.path.dirname(os.path.abspath(__file__))

for rate, rate_name in ((44100, "44k1"), (48000, "48k")):
    for levels, layout, mode, kbps in (((0.5,), "mono", "m", 96), ((0.5, 0.25), "stereo", "s", 192)):
        name = "sine-1k-%s-%s" % (rate_name, layout)
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, name + ".wav")
            with wave.open(source, "wb") as w:
                w.setnchannels(len(levels))
                w.setsampwidth(2)
                w.setframerate(rate)
                data = bytearray()
                for n in range(rate):
                    s = math.sin(2 * math.pi * 1000 * n / rate)
                    for a in levels:
                        data += struct.pack("<h", round(a * s * 32767))
                w.writeframes(bytes(data))
            subprocess.run(["lame", "--silent", "-q", "2", "--cbr", "-b", str(kbps), "-m", mode,
                            "--resample", str(rate / 1000), source, os.path.join(here, name + ".mp3")],
                           check=True)
