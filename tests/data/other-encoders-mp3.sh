#!/usr/bin/env bash
# Makes the speech MP3 test files written by encoders other than the LAME and
# TwoLAME command-line programs (speech-mp3.py makes those), from the first
# 5 s of speech-48k-mono.wav, with Debian's ffmpeg:
#   speech-by-ffmpeg-lame-48k-stereo.mp3     LAME's library in ffmpeg, 96 kbit/s,
#                                            ffmpeg's own info frame
#   speech-by-ffmpeg-lame-44k1-mono-vbr.mp3  the same, variable rate (-q:a 6)
#   speech-by-shine-48k-mono.mp3             shine (fixed point), 64 kbit/s, no info frame
#   speech-by-shine-44k1-stereo.mp3          shine, 128 kbit/s
#   speech-by-ffmpeg-mp2-48k-stereo.mp3      ffmpeg's own layer II encoder, 128 kbit/s
#   speech-by-ffmpeg-mp2fixed-32k-mono.mp3   its fixed-point layer II encoder, 64 kbit/s
set -euo pipefail
cd "$(dirname "$0")"
make() {
    local name=$1
    shift
    ffmpeg -hide_banner -loglevel error -y -i speech-48k-mono.wav -t 5 -map_metadata -1 "$@" "$name"
}
make speech-by-ffmpeg-lame-48k-stereo.mp3 -c:a libmp3lame -b:a 96k -ac 2
make speech-by-ffmpeg-lame-44k1-mono-vbr.mp3 -c:a libmp3lame -q:a 6 -ac 1 -ar 44100
make speech-by-shine-48k-mono.mp3 -c:a libshine -b:a 64k -ac 1
make speech-by-shine-44k1-stereo.mp3 -c:a libshine -b:a 128k -ac 2 -ar 44100
make speech-by-ffmpeg-mp2-48k-stereo.mp3 -c:a mp2 -b:a 128k -ac 2 -f mp2
make speech-by-ffmpeg-mp2fixed-32k-mono.mp3 -c:a mp2fixed -b:a 64k -ac 1 -ar 32000 -f mp2
