#!/usr/bin/env bash
# Makes the sibilance fixture: the speech recording with a burst of noise
# band-limited to 6-9 kHz, 120 ms long, just after six of its words (at the
# times below, in seconds), mixed in by sox as 24-bit WAV. Repeatable: the
# same noise every time.
#   make-sibilance-fixture.sh SPEECH.wav OUT.wav
set -euo pipefail
speech=$1
out=$2

# Where the bursts start; each lies in the pause after a word.
burst_times=(1.80 3.70 6.15 8.05 12.60 14.95)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -R -n -r 48000 -c 1 -b 32 -e float "$work/burst.wav" \
    synth 0.12 whitenoise vol 0.25 sinc 6000-9000 fade h 0.005 0.12 0.005

inputs=(-v 1 "$speech")
for t in "${burst_times[@]}"; do
    inputs+=(-v 1 "|sox $work/burst.wav -p pad $t")
done
sox -R -D -m "${inputs[@]}" -b 24 "$out"
