#!/usr/bin/env python3
"""Writes the fuzz targets' seeds into tests/fuzz/seeds/<target>/.

Recordings: the first kilobytes of the test recordings, the small MP3s of
the test data that are damaged or odd, whole, small copies of an MP3 damaged
as the reader's tests damage them, files the opening tells by content (no
recording at all, MP3 in a WAV, recordings behind tags or junk), small files of
every kind the program opens made with sox and lame, and hand-built headers
the tools never write (an RF64 size table, odd chunks with pad bytes, a
recorder's unfinished length, sizes near the largest file position, AIFF
comment and marker chunks). Documents: small sessions, projects and settings
files as the program writes them, and the odd forms it must still read.

Run from anywhere; needs python3, sox and lame. The output is committed, so
a run is needed only to change the seeds.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")
DATA = os.path.join(HERE, "..", "data")


def chunk(tag, body, big=False):
    size = struct.pack(">I" if big else "<I", len(body))
    pad = b"\0" if len(body) % 2 else b""
    return tag + size + body + pad


def tone(frames, channels=1, bits=16, big=False):
    out = bytearray()
    for i in range(frames):
        v = int(((i * 37) % 200 - 100) * 200)
        for _ in range(channels):
            if bits == 8:
                out += struct.pack("B", (v >> 8) + 128)
            elif bits == 16:
                out += struct.pack(">h" if big else "<h", v)
            elif bits == 24:
                out += struct.pack(">i", v)[1:] if big else struct.pack("<i", v)[:3]
            else:
                out += struct.pack(">i" if big else "<i", v << 16)
    return bytes(out)


def fmt(channels=1, rate=48000, bits=16, tag=1):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)


def fmt_extensible(channels, rate, bits, mask):
    guid = struct.pack("<IHH", 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return fmt(channels, rate, bits, 0xFFFE) + struct.pack("<HHI", 22, bits, mask) + guid


def riff(chunks, form=b"WAVE", tag=b"RIFF", declared=None):
    body = form + b"".join(chunks)
    return tag + struct.pack("<I", len(body) if declared is None else declared) + body


def ds64(riff_size, data_size, sample_count=0, table=()):
    body = struct.pack("<QQQI", riff_size, data_size, sample_count, len(table))
    for tag, size in table:
        body += tag + struct.pack("<Q", size)
    return chunk(b"ds64", body)


def rf64(chunks_after_ds64, riff_size, data_size, table=()):
    return riff([ds64(riff_size, data_size, 0, table)] + chunks_after_ds64, tag=b"RF64", declared=0xFFFFFFFF)


def ieee_extended(rate):
    # 80-bit big-endian float of a whole sample rate.
    exponent = 16383 + rate.bit_length() - 1
    mantissa = rate << (64 - rate.bit_length())
    return struct.pack(">HQ", exponent, mantissa)


def aiff(chunks, form=b"AIFF"):
    body = form + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def comm(channels, frames, bits, rate, compression=None):
    body = struct.pack(">hIh", channels, frames, bits) + ieee_extended(rate)
    if compression is not None:
        body += compression + b"\x04none\0"  # the name as a padded Pascal string
    return chunk(b"COMM", body, big=True)


def ssnd(samples):
    return chunk(b"SSND", struct.pack(">II", 0, 0) + samples, big=True)


def hand_built_recordings():
    frames = 64
    mono = tone(frames)
    files = {
        "wav-plain.wav": riff([chunk(b"fmt ", fmt()), chunk(b"data", mono)]),
        "wav-8bit.wav": riff([chunk(b"fmt ", fmt(bits=8)), chunk(b"data", tone(frames, bits=8))]),
        "wav-24bit-stereo.wav": riff([chunk(b"fmt ", fmt(2, 44100, 24)), chunk(b"data", tone(frames, 2, 24))]),
        "wav-float.wav": riff([chunk(b"fmt ", fmt(1, 48000, 32, 3)),
                               chunk(b"data", b"".join(struct.pack("<f", (i % 9) / 9.0) for i in range(frames)))]),
        "wav-extensible-6ch.wav": riff([chunk(b"fmt ", fmt_extensible(6, 48000, 24, 0x3F)),
                                        chunk(b"data", tone(frames, 6, 24))]),
        "wav-extensible-odd-mask.wav": riff([chunk(b"fmt ", fmt_extensible(3, 48000, 16, 0x80000007)),
                                             chunk(b"data", tone(frames, 3))]),
        # Odd-sized chunks before and after the samples, each with its pad byte.
        "wav-odd-chunks.wav": riff([chunk(b"fmt ", fmt()), chunk(b"LIST", b"INFOISFT\x05\0\0\0Tool\0"),
                                    chunk(b"junk", b"abc"), chunk(b"data", mono[:-1]),
                                    chunk(b"cue ", struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 8)),
                                    chunk(b"bext", b"x" * 7)]),
        # A recorder that stopped before it could write the real lengths.
        "wav-unfinished.wav": riff([chunk(b"fmt ", fmt()), b"data" + struct.pack("<I", 0xFFFFFFFF) + mono],
                                   declared=0xFFFFFFFF),
        "wav-empty-data.wav": riff([chunk(b"fmt ", fmt()), chunk(b"data", b"")]),
        "rf64-plain.wav": rf64([chunk(b"fmt ", fmt()), b"data" + struct.pack("<I", 0xFFFFFFFF) + mono],
                               4 + 36 + 8 + 24 + 8 + len(mono), len(mono)),
        # A size table naming another chunk, as RF64 allows for any big chunk.
        "rf64-size-table.wav": rf64([chunk(b"fmt ", fmt()), b"LIST" + struct.pack("<I", 0xFFFFFFFF) + b"INFOabcd",
                                     b"data" + struct.pack("<I", 0xFFFFFFFF) + mono],
                                    200 + len(mono), len(mono), table=[(b"LIST", 8)]),
        # Sizes near the largest position a file can have, with nothing behind the samples.
        "rf64-huge-data.wav": rf64([chunk(b"fmt ", fmt()), b"data" + struct.pack("<I", 0xFFFFFFFF) + mono],
                                   (1 << 62), (1 << 62) - 100),
        "rf64-largest-riff.wav": rf64([chunk(b"fmt ", fmt()), b"data" + struct.pack("<I", 0xFFFFFFFF) + mono],
                                      (1 << 63) - 1, len(mono)),
        # The samples before the format, which the order of chunks allows.
        "rf64-data-first.wav": rf64([b"data" + struct.pack("<I", 0xFFFFFFFF) + mono, chunk(b"fmt ", fmt())],
                                    4 + 36 + 8 + len(mono) + 24, len(mono)),
        "wav-huge-riff.wav": riff([chunk(b"fmt ", fmt()), chunk(b"data", mono)], declared=0xFFFFFFF0),
        "aiff-plain.aiff": aiff([comm(1, frames, 16, 44100), ssnd(tone(frames, big=True))]),
        "aiff-24bit-stereo.aiff": aiff([comm(2, frames, 24, 48000), ssnd(tone(frames, 2, 24, big=True))]),
        "aifc-sowt.aiff": aiff([chunk(b"FVER", struct.pack(">I", 0xA2805140), big=True),
                                comm(1, frames, 16, 48000, b"sowt"), ssnd(mono)], form=b"AIFC"),
        "aifc-none.aiff": aiff([chunk(b"FVER", struct.pack(">I", 0xA2805140), big=True),
                                comm(2, frames, 16, 48000, b"NONE"), ssnd(tone(frames, 2, big=True))], form=b"AIFC"),
        # A comment chunk with two notes and a marker chunk with two markers.
        "aiff-comments-markers.aiff": aiff([
            comm(1, frames, 16, 44100),
            chunk(b"COMT", struct.pack(">H", 2) + struct.pack(">IhH", 0, 1, 3) + b"abc\0"
                  + struct.pack(">IhH", 0, 2, 2) + b"de", big=True),
            chunk(b"MARK", struct.pack(">H", 2) + struct.pack(">hIB", 1, 0, 3) + b"one"
                  + struct.pack(">hIB", 2, 10, 3) + b"two", big=True),
            chunk(b"INST", bytes(20), big=True),
            ssnd(tone(frames, big=True))]),
    }
    return files


def sox_recordings(work):
    files = {}
    made = [
        ("sox-16bit.wav", ["-b", "16", "-c", "1", "-r", "8000"]),
        ("sox-24bit-3ch.wav", ["-b", "24", "-c", "3", "-r", "8000"]),
        ("sox-aifc.aiff", ["-t", "aifc", "-b", "16", "-c", "1", "-r", "8000"]),
        ("sox-aiff.aiff", ["-t", "aiff", "-b", "16", "-c", "2", "-r", "8000"]),
        ("sox.flac", ["-b", "16", "-c", "1", "-r", "8000"]),
        ("sox-24bit.flac", ["-b", "24", "-c", "2", "-r", "8000"]),
        ("sox.ogg", ["-c", "1", "-r", "8000"]),
    ]
    for name, options in made:
        path = os.path.join(work, name)
        subprocess.run(["sox", "-n"] + options + [path, "synth", "0.05", "sine", "440"], check=True)
        with open(path, "rb") as f:
            files[name] = f.read()
    wav = os.path.join(work, "for-mp3.wav")
    subprocess.run(["sox", "-n", "-b", "16", "-c", "1", "-r", "8000", wav, "synth", "0.2", "sine", "440"], check=True)
    for name, options in [("lame-cbr.mp3", ["-b", "32"]), ("lame-vbr.mp3", ["-V", "9"])]:
        path = os.path.join(work, name)
        subprocess.run(["lame", "--quiet"] + options + [wav, path], check=True)
        with open(path, "rb") as f:
            files[name] = f.read()
    return files


def test_mp3_files():
    """The small MP3s of the test data as downloads and tools leave them
    (joined, cut short, damaged, in free format, shorter than a frame),
    whole: what the reader must resync over lies past the first kilobytes."""
    files = {}
    for name in sorted(os.listdir(DATA)):
        if name.startswith(("speech-32k-", "speech-44k1-mono-30samples")) and name.endswith(".mp3"):
            with open(os.path.join(DATA, name), "rb") as f:
                files[name] = f.read()
    return files


def mp3_frames(data):
    """The frames of an MPEG-1 layer III file of LAME's, the info frame
    first, walking the headers' own lengths."""
    kbps = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0)
    rates = (44100, 48000, 32000, 0)
    frames, at = [], 0
    while at + 4 <= len(data) and data[at] == 0xFF and (data[at + 1] & 0xFE) == 0xFA:
        size = 144 * kbps[data[at + 2] >> 4] * 1000 // rates[(data[at + 2] >> 2) & 3] + ((data[at + 2] >> 1) & 1)
        frames.append(bytes(data[at:at + size]))
        at += size
    return frames


def damaged_mp3_files():
    """Copies of the first 60 frames of the test data's intact 32 kHz clip
    damaged as the MP3 reader's tests damage them: headers zeroed at every
    third frame, holes of junk and of zeros between two frames, a false
    header of the stream's in a hole, a frame whose bit rate makes it look
    longer, a frame of 48 kHz after each frame, and the info frame with one
    frame of sound."""
    with open(os.path.join(DATA, "speech-32k-mono-clip.mp3"), "rb") as f:
        clip = mp3_frames(f.read())[:61]
    with open(os.path.join(DATA, "sine-1k-48k-mono.mp3"), "rb") as f:
        foreign = mp3_frames(f.read())[1]
    junk = bytes((i * 131 + 7) % 256 for i in range(1024))
    longest = lambda frame: frame[:2] + bytes([(frame[2] & 0x0F) | 0xE0]) + frame[3:]

    zeroed = [b"\0\0\0\0" + f[4:] if i % 3 == 2 else f for i, f in enumerate(clip)]
    return {
        "mp3-headers-zeroed.mp3": b"".join(zeroed),
        "mp3-holes.mp3": b"".join(clip[:20] + [junk] + clip[20:40] + [bytes(2048)] + clip[40:]),
        "mp3-false-header-in-hole.mp3": b"".join(clip[:30] + [longest(clip[1])[:4] + junk[:300]] + clip[30:]),
        "mp3-longer-bit-rate.mp3": b"".join(clip[:30] + [longest(clip[30])] + clip[31:]),
        "mp3-interleaved.mp3": b"".join(f + foreign for f in clip),
        "mp3-one-frame.mp3": b"".join(clip[:2]),
    }


def content_files(flac):
    """What the opening tells by content: files that are plainly no
    recording (a picture whose pixels look like frames, as a bitmap and in
    an icon, a program with a sound inside, an MPEG program stream, whole,
    behind zeros and cut short), containers that give their MPEG audio (a
    WAV of format 0x55, also with a header never finished), recordings
    behind an ID3v2 tag (a FLAC file behind its padding too), an MP3
    behind junk, a constant-rate MP3 with every other header zeroed,
    alone, with an ID3v1 tag after it, with junk after some of them and cut
    short inside the header and the data of its last frame, and a
    time-zone table whose bytes make a lone frame in free format, with its
    mark and without."""
    with open(os.path.join(DATA, "speech-32k-mono-clip.mp3"), "rb") as f:
        clip = mp3_frames(f.read())[:41]
    sound = b"".join(clip)
    plain = hand_built_recordings()
    tag = b"ID3\x04\0\0\0\0\0\x20" + bytes(32)
    width, height = 32, 8
    pixels = bytes([0xE4, 0xE4, 0xE4, 0xFF]) * (width * height)
    bitmap = (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
              + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0) + pixels)
    elf = b"\x7fELF\x02\x01\x01" + bytes(9) + struct.pack("<HHI", 3, 62, 1) + bytes(40)
    pack = b"\0\0\x01\xba\x21\0\x01\0\x01\x80\x02\xd3"
    packet = b"\0\0\x01\xc0" + struct.pack(">H", len(clip[1]) + 1) + b"\x0f" + clip[1]
    every_other = [b"\0\0\0\0" + f[4:] if i % 2 == 0 and i > 0 else f for i, f in enumerate(clip)]
    info = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(pixels), 0, 0, 0, 0) + pixels + bytes(width // 8 * height)
    icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(info), 22) + info
    stream = pack + packet + pack + packet
    wav_of_mp3 = riff([chunk(b"fmt ", struct.pack("<HHIIHHHHIHHH", 0x55, 1, 32000, 4000, 1, 0, 12, 1, 2, 144, 1, 1393)),
                       chunk(b"fact", struct.pack("<I", 1152 * len(clip))), chunk(b"data", sound)])
    unfinished = bytearray(wav_of_mp3)
    unfinished[4:8] = bytes(4)
    data = unfinished.find(b"data")
    unfinished[data + 4:data + 8] = bytes(4)
    id3v1 = b"TAG" + b"Talk".ljust(30, b"\0") + b"Me".ljust(30, b"\0") + bytes(30) + b"2024" + bytes(30) + b"\x0c"
    # The last frame whole is intact, the one before it zeroed.
    intact_last = every_other[:-1]
    lost_before = len(b"".join(intact_last[:-1]))
    with open(os.path.join(DATA, "zoneinfo-asia-damascus"), "rb") as f:
        zones = f.read()
    return {
        "content-bitmap.mp3": bitmap,
        "content-elf-with-sound.mp3": elf + sound,
        "content-icon.mp3": icon,
        "content-program-stream.mp3": stream,
        "content-program-stream-after-zeros.mp3": bytes(4) + stream,
        "content-program-stream-cut.mp3": stream[5:],
        "content-wav-of-mp3.wav": wav_of_mp3,
        "content-wav-of-mp3-unfinished.wav": bytes(unfinished),
        "content-id3-wav.wav": tag + plain["wav-plain.wav"],
        "content-id3-aiff.aiff": tag + plain["aiff-plain.aiff"],
        "content-id3-padded-flac.flac": tag + bytes(300) + flac,
        "content-junk-mp3.wav": bytes((i * 151 + 3) % 256 for i in range(700)) + sound,
        "mp3-every-other-zeroed.mp3": b"".join(every_other),
        "mp3-every-other-zeroed-id3v1.mp3": b"".join(every_other) + id3v1,
        "mp3-every-other-zeroed-junk.mp3": b"".join(every_other[:20]) + bytes((i * 97 + 5) % 256 for i in range(300))
                                           + b"".join(clip[20:]),
        "mp3-every-other-zeroed-cut-header.mp3": b"".join(intact_last)[:lost_before + 2],
        "mp3-every-other-zeroed-cut-data.mp3": b"".join(intact_last)[:lost_before + 50],
        "content-time-zones.wav": zones,
        "content-time-zones-unmarked.wav": zones[4:],
    }


def test_recording_heads():
    files = {}
    for name in sorted(os.listdir(DATA)):
        if name.endswith(".wav"):
            with open(os.path.join(DATA, name), "rb") as f:
                files["head-" + name] = f.read(2048)
    return files


SESSION_ATTRIBUTES = (
    'version="1" threshold="-42.5" minGap="300" pad="80" fade="10" keepPause="150" minSpeech="40" '
    'pauseMode="1" trimEnds="1" bypass="0" loudOn="1" loudIntegrated="-16" loudTruePeak="-1" '
    'loudShortTermOn="0" loudMomentary="0" loudShortTerm="-12" loudTolerance="1" loudEvenOut="1" '
    'loudGate="0" loudTameStrays="0" loudStrayDb="6" humOn="1" humFrequency="50" humHarmonics="4" '
    'humTones="0" deEssOn="1" deEssSensitivity="50" deEssMax="6" deEssFrom="5000" bleedOn="0" '
    'bleedSensitivity="50" voiceLevel="0" backgroundLevel="-12" musicLevel="0" '
    'cleanNoiseOn="1" cleanNoiseA="30" cleanNoiseB="0.5" cleanNoiseC="1e999" cleanNoiseOption="0" '
    'cleanEqOn="1" cleanEqManual="1" cleanEqValues="1,2,3;4,5,6"'
)


def session(path, size, extra="", children="", project=False):
    head = '<?xml version="1.0" encoding="UTF-8"?>\r\n'
    proj = ' project="1"' if project else ""
    return (head + '<VelloraSession path="%s" size="%s" auto="1" bleedOther="/tmp/other.wav"%s %s %s>\r\n%s'
            '</VelloraSession>\r\n' % (path, size, proj, SESSION_ATTRIBUTES, extra, children)).encode()


def documents():
    edits = ('  <Keep at="480"/>\r\n  <Keep at="-5"/>\r\n  <Keep at="9223372036854775807"/>\r\n'
             '  <KeepRange start="100" end="2000"/>\r\n  <RemoveRange start="-9223372036854775808" end="50"/>\r\n'
             '  <RemoveRange start="3000" end="1000"/>\r\n')
    sessions = {
        "memory.xml": session("/home/user/talk.wav", 1000, children=edits),
        "project.vl": session("/elsewhere/talk.wav", 1000, children=edits, project=True),
        "project-other-size.vl": session("/elsewhere/talk.wav", "01000", project=True),
        "project-relative.vl": session("talk.wav", 1000, project=True),
        "project-amp.vl": session("/a &amp; b/&lt;talk&gt;.wav", 1000, project=True),
        "bom.xml": b"\xef\xbb\xbf" + session("/x/talk.wav", 1000),
        "comment-cdata.xml": b'<?xml version="1.0"?><!-- saved --><VelloraSession path="/x/talk.wav" '
                             b'size="1000"><![CDATA[<Keep at="1"/>]]><Keep at="7"/></VelloraSession>',
        "lower-case-root.xml": b'<vellorasession path="/x/talk.wav" size="1000" threshold="nan"/>',
        # A Latin-1 name: its readable stand-in, and its bytes escaped beside
        # it; the other track's bytes don't agree with its text.
        "project-path-bytes.vl": session("/elsewhere/caf&#65533;.wav", 1000, project=True,
                                         extra='pathBytes="/elsewhere/caf%E9.wav" bleedOtherBytes="/tmp/oth%E8r.wav"'),
        "project-many-references.vl": session("/" + "&#1055;&amp;&#x4E2D;" * 300 + "/talk.wav", 1000, project=True),
        "mixed-content.xml": b'<VelloraSession path="/x/talk.wav" size="1000">t<Keep at="1">u<Keep at="2"/></Keep>'
                             b'<!-- c --><![CDATA[d]]>&#13;&#x1F600;</VelloraSession>',
        # Exponents whose digits overflowed the int the framework's reader adds them up in.
        "huge-exponents.xml": ('<VelloraSession path="/x/talk.wav" size="1000" fade="-9223372031e3086854775" '
                               'minGap="8709999999999999999999e' + "9" * 40 + '" threshold="+.5e1x" '
                               'pad="1e-99999999999" cleanclicksManual="1" '
                               'cleanclicksValues="1e3086854775,-.5,0e999,1' + "0" * 400 + 'e-400"/>').encode(),
    }
    settings = {
        "settings.xml": (
            '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            '  <VALUE name="recentFiles" val="/home/user/talk.wav&#10;/home/user/b.wav"/>\n'
            '  <VALUE name="lastFolder" val="/home/user"/>\n'
            '  <VALUE name="volumeDb" val="-3.5"/>\n  <VALUE name="pan50" val="12"/>\n'
            '  <VALUE name="outputMode" val="1"/>\n  <VALUE name="clockRemaining" val="1"/>\n'
            '  <VALUE name="audioDevice">\n    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"'
            ' audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>\n  </VALUE>\n'
            '  <VALUE name="loudnessTargets">\n    <LoudnessTargets integrated="-16" truePeak="-1"/>\n  </VALUE>\n'
            '  <VALUE name="loudnessPresets">\n    <Presets><Preset name="Talk" integrated="-19"/></Presets>\n'
            '  </VALUE>\n</PROPERTIES>\n').encode(),
        "latin1.xml": b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                      b'  <VALUE name="lastFolder" val="/home/Ren\xe9"/>\n</PROPERTIES>\n',
        "bom-utf8.xml": b'\xef\xbb\xbf<PROPERTIES><VALUE name="volumeDb" val="-1"/></PROPERTIES>',
        "bom-utf16.xml": '<PROPERTIES><VALUE name="volumeDb" val="-1"/></PROPERTIES>'.encode("utf-16"),
        "other-root.xml": b'<SETTINGS><VALUE name="volumeDb" val="-1"/></SETTINGS>',
        "value-as-text.xml": b'<PROPERTIES><VALUE name="audioDevice" val="&lt;DEVICESETUP/&gt;"/></PROPERTIES>',
        "empty.xml": b"",
        # The framework turned a value's XML back into one line of text and
        # crashed on an element after text that it would break a line in.
        "value-element-after-text.xml": b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                                        b'  <VALUE name="a"><x>t<y><z/></y></x></VALUE>\n</PROPERTIES>\n',
        "value-wrapped-after-text.xml": b'<PROPERTIES><VALUE name="audioDevice"><DEVICESETUP>t<x a="' + b"a" * 61
                                        + b'" b="1"/></DEVICESETUP></VALUE></PROPERTIES>',
        # Values that must read back as the same text once written: XML
        # with blank and empty CDATA sections, texts that only start like XML.
        "values-read-back.xml": b'<PROPERTIES><VALUE name="a"><a>x<b><![CDATA[ ]]><c/><![CDATA[ ]]></b></a></VALUE>'
                                b'<VALUE name="b"><a><![CDATA[]]><b/></a></VALUE>'
                                b'<VALUE name="c" val="&lt;none&gt;"/><VALUE name="d" val="&lt;a/&gt; and more text"/>'
                                b'<VALUE name="e" val="&lt;a&gt;x&lt;b&gt;&lt;![CDATA[ ]]&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;"/>'
                                b'</PROPERTIES>',
        "numbers-huge-exponents.xml": (b'<PROPERTIES><VALUE name="volumeDb" val="-9223372031e3086854775"/>'
                                       b'<VALUE name="pan50" val="8709999999999999999999e' + b"9" * 40 + b'"/>'
                                       b'<VALUE name="overviewHeight" val=" +.5e1 "/>'
                                       b'<VALUE name="loudnessTargets"><LoudnessTargets integrated="-1e3086854775" '
                                       b'truePeak="1e-99999999999"/></VALUE></PROPERTIES>'),
        # Paths of Latin-1 names: their stand-ins, and their bytes escaped
        # under a second key; a name holding U+FFFD itself, and a line break.
        "recent-files-bytes.xml": (b'<PROPERTIES>'
                                   b'<VALUE name="recentFiles" val="/m/caf&#65533;.wav&#10;/m/talk.wav&#10;'
                                   b'/m/caf&#65533;.wav&#10;/m/two&#65533;lines.wav"/>'
                                   b'<VALUE name="recentFilesBytes" val="/m/caf%E9.wav&#10;/m/caf%EF%BF%BD.wav&#10;'
                                   b'/m/two%0Alines.wav&#10;/m/caf%E"/>'
                                   b'<VALUE name="lastFolder" val="/m/Ren&#65533;"/>'
                                   b'<VALUE name="lastFolderBytes" val="/m/Ren%E9"/></PROPERTIES>'),
        # Control characters as earlier versions wrote them, as numbers XML
        # 1.0 forbids: in paths whose stand-ins kept them beside their bytes,
        # and in another value.
        "control-characters.xml": (b'<PROPERTIES>'
                                   b'<VALUE name="recentFiles" val="/m/caf&#65533;&#1;.wav&#10;/m/take&#1;.wav&#10;'
                                   b'/m/caf&#65533;&#65533;.wav"/>'
                                   b'<VALUE name="recentFilesBytes" val="/m/caf%E9%01.wav&#10;/m/caf%E8%01.wav"/>'
                                   b'<VALUE name="lastFolder" val="/m/Ren&#65533;&#27;"/>'
                                   b'<VALUE name="lastFolderBytes" val="/m/Ren%E9%1B"/>'
                                   b'<VALUE name="deviceName" val="USB&#2;"/></PROPERTIES>'),
        # Letters outside ASCII as the framework's writer writes them.
        "recent-files-cyrillic.xml": ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                                      '  <VALUE name="recentFiles" val="%s"/>\n</PROPERTIES>\n'
                                      % "&#10;".join("/" + "&#1055;&#1105;" * 40 + "/&#20013;&#128512;.wav"
                                                     for _ in range(12))).encode(),
    }
    return sessions, settings


def write(target, files):
    """The seeds made here replace the ones made before; what long runs
    learned (the folder "learned", see scripts/fuzz.sh keep) stays."""
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    with tempfile.TemporaryDirectory() as work:
        recordings = {}
        recordings.update(test_recording_heads())
        recordings.update(test_mp3_files())
        recordings.update(damaged_mp3_files())
        recordings.update(hand_built_recordings())
        recordings.update(sox_recordings(work))
        recordings.update(content_files(recordings["sox.flac"]))
    write("recording", recordings)
    write("header_walk", {n: d for n, d in recordings.items()
                          if n.endswith((".wav", ".aiff")) or n.startswith(("mp3-", "lame-", "content-"))})
    sessions, settings = documents()
    write("session", sessions)
    write("settings", settings)


if __name__ == "__main__":
    main()
