#!/usr/bin/python3
# Makes the mono speech MP3 test files speech-*-mono-*.mp3 from
# speech-48k-mono.wav, converted to each rate by sox and encoded as:
#   speech-44k1-mono-cbr.mp3    MPEG-1 layer III, 64 kbit/s (LAME)
#   speech-44k1-mono-vbr.mp3    MPEG-1 layer III, variable rate (LAME -V 6)
#   speech-44k1-mono-noinfo.mp3 MPEG-1 layer III, 64 kbit/s, without the info
#                               frame, as encoders that write none leave it
#   speech-48k-mono-vbr.mp3     MPEG-1 layer III, variable rate (LAME -V 4)
#   speech-48k-mono-cbr32.mp3   MPEG-1 layer III at its lowest rate, 32 kbit/s:
#                               its frames take their data from up to seven
#                               frames back
#   speech-22k05-mono-cbr.mp3   MPEG-2 layer III, 40 kbit/s (LAME)
#   speech-22k05-mono-abr.mp3   MPEG-2 layer III, average 32 kbit/s (LAME)
#   speech-22k05-mono-vbr.mp3   MPEG-2 layer III at LAME's lowest rates
#                               (-V 9, 8 to 16 kbit/s): its frames take their
#                               data from furthest back
#   speech-8k-mono-cbr.mp3      MPEG-2.5 layer III, 8 kbit/s (LAME)
#   speech-48k-mono-layer2.mp3  MPEG-1 layer II, 64 kbit/s (TwoLAME)
# The MPEG-2 and 2.5 files hold the whole recording (15.5 s: seven phrases
# with pauses of 0.30, 1.00, 0.45, 1.60, 0.20 and 0.90 s between them), the
# others 5.8 s of it from 2.2 s on (five phrases with pauses of about 1.0,
# 0.2, 0.3 and 0.2 s). LAME writes its info frame (the encoder's delay and padding)
# unless told not to (-t); TwoLAME does not. Needs sox and Debian's lame and twolame packages. The
# files are kept in the repository; run this again only to remake them:
#     /usr/bin/python3 tests/data/speech-mp3.py
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, "speech-48k-mono.wav")

whole, part = [], ["trim", "2.2", "5.8"]
files = (
    ("speech-44k1-mono-cbr.mp3", 44100, part, ["lame", "--silent", "-m", "m", "--cbr", "-b", "64"]),
    ("speech-44k1-mono-vbr.mp3", 44100, part, ["lame", "--silent", "-m", "m", "-V", "6"]),
    ("speech-44k1-mono-noinfo.mp3", 44100, part, ["lame", "--silent", "-t", "-m", "m", "--cbr", "-b", "64"]),
    ("speech-48k-mono-vbr.mp3", 48000, part, ["lame", "--silent", "-m", "m", "-V", "4"]),
    ("speech-48k-mono-cbr32.mp3", 48000, part, ["lame", "--silent", "-m", "m", "--cbr", "-b", "32", "--resample", "48"]),
    ("speech-22k05-mono-cbr.mp3", 22050, whole, ["lame", "--silent", "-m", "m", "--cbr", "-b", "40"]),
    ("speech-22k05-mono-abr.mp3", 22050, whole, ["lame", "--silent", "-m", "m", "--abr", "32"]),
    ("speech-22k05-mono-vbr.mp3", 22050, whole, ["lame", "--silent", "-m", "m", "-V", "9", "--resample", "22.05"]),
    ("speech-8k-mono-cbr.mp3", 8000, whole, ["lame", "--silent", "-m", "m", "--cbr", "-b", "8"]),
    ("speech-48k-mono-layer2.mp3", 48000, part, ["twolame", "--quiet", "-m", "m", "-b", "64"]),
)

with tempfile.TemporaryDirectory() as tmp:
    for name, rate, trim, encoder in files:
        clip = os.path.join(tmp, name + ".wav")
        # 16-bit without dither, so that the files come out the same each time.
        subprocess.run(["sox", "-D", source, "-b", "16", clip] + trim + ["rate", "-v", str(rate)], check=True)
        subprocess.run(encoder + [clip, os.path.join(here, name)], check=True)
