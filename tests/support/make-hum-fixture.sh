#!/usr/bin/env bash
# Makes a recording with mains hum: the speech recording mixed by sox with
# four equal tones at 1, 2, 3 and 4 times the mains frequency. The mix halves
# both inputs, so the words peak near -18 dBFS and each tone's amplitude is
# about -66 dBFS (0.004 / 4 x 2 / 2 of full scale per tone). 24-bit WAV.
#   make-hum-fixture.sh SPEECH.wav OUT.wav MAINS_HZ
set -euo pipefail
speech=$1
out=$2
hz=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

length=$(soxi -D "$speech")
rate=$(soxi -r "$speech")
tones=()
for h in 1 2 3 4; do
    tones+=(sine "$(awk -v f="$hz" -v h="$h" 'BEGIN { print f * h }')")
done
sox -R -n -r "$rate" -c 1 -b 24 "$work/hum.wav" synth "$length" "${tones[@]}" remix - vol 0.004
sox -R -m "$speech" "$work/hum.wav" -b 24 "$out"
