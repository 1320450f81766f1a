#!/usr/bin/env bash
# Makes a hum fixture: the speech recording mixed with equal sines at a mains
# frequency and its next three harmonics, each of amplitude 0.001 before the
# mix halves both inputs (so 0.0005, about -66 dBFS, in the result), as
# 24-bit WAV. Repeatable: no dither.
#   make-hum-fixture.sh SPEECH.wav MAINS_HZ OUT.wav   (MAINS_HZ a whole number)
set -euo pipefail
speech=$1
mains=$2
out=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

length=$(soxi -D "$speech")
sines=()
for h in 1 2 3 4; do
    sines+=(sine $((mains * h)))
done
sox -R -D -n -r 48000 -c 1 -b 24 "$work/hum.wav" synth "$length" "${sines[@]}" remix - vol 0.004
sox -R -D -m "$speech" "$work/hum.wav" -b 24 "$out"
