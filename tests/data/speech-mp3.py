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
#   speech-32k-mono-free8.mp3   MPEG-1 layer III in free format at 8 kbit/s
#   speech-32k-mono-free16.mp3  and at 16 kbit/s: frames of 36 and 72 bytes,
#                               smaller than any a bit-rate index can give
#   speech-44k1-mono-30samples.mp3  30 samples, less than a frame
#   speech-44k1-stereo-v2.mp3  MPEG-1 layer III in joint stereo at LAME's
#                              -V 2, as music is often encoded: 3.5 s of
#                              speech-44k1-stereo-16bit.wav from 2.2 s on
# And files as downloads and tools leave them, made from a 6 s clip (from
# 2.2 s on) at 48 kbit/s, 32 kHz (LAME, with its info frame):
#   speech-32k-mono-clip.mp3        the clip itself, whole: what the damaged
#                                   copies below were made from
#   speech-32k-mono-joined.mp3      two such files of 2 s each, end to end
#   speech-32k-mono-undercount.mp3  one of them, its info frame counting a
#                                   frame fewer than it holds
#   speech-32k-mono-badheader.mp3   the bit-rate bits of frame 140 zeroed
#   speech-32k-mono-junk.mp3        10 to 600 random bytes after every 50th
#                                   frame
#   speech-32k-mono-damaged.mp3     the bit-rate bits of 5 % of the frames
#                                   zeroed, picked at random (seeded)
#   speech-32k-mono-cut.mp3         cut in the middle of frame 150
# The MPEG-2 and 2.5 files and the free-format ones hold the whole recording (15.5 s: seven phrases
# with pauses of 0.30, 1.00, 0.45, 1.60, 0.20 and 0.90 s between them), the
# other files above 5.8 s of it from 2.2 s on (five phrases with pauses of about 1.0,
# 0.2, 0.3 and 0.2 s). LAME writes its info frame (the encoder's delay and padding)
# unless told not to (-t); TwoLAME does not. Needs sox and Debian's lame and twolame packages. The
# files are kept in the repository; run this again only to remake them:
#     /usr/bin/python3 tests/data/speech-mp3.py
import os
import random
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, "speech-48k-mono.wav")
stereo_source = os.path.join(here, "speech-44k1-stereo-16bit.wav")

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
    ("speech-32k-mono-free8.mp3", 32000, whole, ["lame", "--silent", "-m", "m", "--freeformat", "-b", "8", "--resample", "32"]),
    ("speech-32k-mono-free16.mp3", 32000, whole, ["lame", "--silent", "-m", "m", "--freeformat", "-b", "16", "--resample", "32"]),
    ("speech-44k1-mono-30samples.mp3", 44100, ["trim", "3s", "30s"], ["lame", "--silent", "-m", "m", "--cbr", "-b", "64", "--resample", "44.1"]),
)

# The sources of the files as downloads and tools leave them.
damage_source = ("clip-6s.mp3", 32000, ["trim", "2.2", "6"], ["lame", "--silent", "-m", "m", "--cbr", "-b", "48", "--resample", "32"])
joined_sources = (
    ("clip-a.mp3", 32000, ["trim", "2.2", "2"], ["lame", "--silent", "-m", "m", "--cbr", "-b", "48", "--resample", "32"]),
    ("clip-b.mp3", 32000, ["trim", "9.0", "2"], ["lame", "--silent", "-m", "m", "--cbr", "-b", "48", "--resample", "32"]),
)


def frame_starts(data):
    """Where each MPEG-1 layer III frame of a LAME file starts (the info
    frame first), walking the headers' own sizes."""
    kbps = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0)
    rates = (44100, 48000, 32000, 0)
    starts, at = [], 0
    while at + 4 <= len(data) and data[at] == 0xFF and (data[at + 1] & 0xFE) == 0xFA:
        size = 144 * kbps[data[at + 2] >> 4] * 1000 // rates[(data[at + 2] >> 2) & 3] + ((data[at + 2] >> 1) & 1)
        starts.append(at)
        at += size
    return starts


def zero_bit_rate(data, start):
    data[start + 2] &= 0x0F


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes(data))

with tempfile.TemporaryDirectory() as tmp:
    for name, rate, trim, encoder in files:
        clip = os.path.join(tmp, name + ".wav")
        # 16-bit without dither, so that the files come out the same each time.
        subprocess.run(["sox", "-D", source, "-b", "16", clip] + trim + ["rate", "-v", str(rate)], check=True)
        subprocess.run(encoder + [clip, os.path.join(here, name)], check=True)

    clip = os.path.join(tmp, "stereo.wav")
    subprocess.run(["sox", "-D", stereo_source, "-b", "16", clip, "trim", "2.2", "3.5"], check=True)
    subprocess.run(["lame", "--silent", "-V", "2", clip, os.path.join(here, "speech-44k1-stereo-v2.mp3")], check=True)

    made = {}
    for name, rate, trim, encoder in (damage_source,) + joined_sources:
        clip = os.path.join(tmp, name + ".wav")
        subprocess.run(["sox", "-D", source, "-b", "16", clip] + trim + ["rate", "-v", str(rate)], check=True)
        subprocess.run(encoder + [clip, os.path.join(tmp, name)], check=True)
        with open(os.path.join(tmp, name), "rb") as f:
            made[name] = bytearray(f.read())

    write("speech-32k-mono-joined.mp3", made["clip-a.mp3"] + made["clip-b.mp3"])

    # The info frame's count of frames: after the header, the side
    # information (17 bytes in mono), "Info" and four bytes of flags.
    undercount = bytearray(made["clip-a.mp3"])
    counted = 4 + 17 + 8
    assert undercount[4 + 17:4 + 21] in (b"Info", b"Xing")
    frames = int.from_bytes(undercount[counted:counted + 4], "big")
    undercount[counted:counted + 4] = (frames - 1).to_bytes(4, "big")
    write("speech-32k-mono-undercount.mp3", undercount)

    clip = made["clip-6s.mp3"]
    write("speech-32k-mono-clip.mp3", clip)
    starts = frame_starts(clip)
    assert len(starts) > 160

    bad = bytearray(clip)
    zero_bit_rate(bad, starts[140])
    write("speech-32k-mono-badheader.mp3", bad)

    chance = random.Random(54)
    junk = bytearray()
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(clip)
        junk += clip[start:end]
        if i > 0 and i % 50 == 0:
            junk += bytes(chance.randrange(256) for _ in range(chance.randint(10, 600)))
    write("speech-32k-mono-junk.mp3", junk)

    damaged = bytearray(clip)
    for start in chance.sample(starts[1:], len(starts) // 20):
        zero_bit_rate(damaged, start)
    write("speech-32k-mono-damaged.mp3", damaged)

    write("speech-32k-mono-cut.mp3", clip[:(starts[150] + starts[151]) // 2])
