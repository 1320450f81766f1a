#!/usr/bin/env bash
# Makes a two-microphone conversation from the speech recording: two 60 s
# tracks in which speaker A (the recording as it is) and speaker B (the same
# recording pitched down, another voice) take turns of 14 s. Each microphone
# also hears the other speaker, later and quieter, over a room tone of its own:
#   A hears B 50 ms late at A_HEARS_B dB (default -20),
#   B hears A 30 ms late at B_HEARS_A dB (default -24).
# Both tracks are 24-bit mono; track B is written at B_RATE Hz (default 48000).
# Repeatable: the same noise every time.
#   make-bleed-fixture.sh SPEECH.wav OUT_A.wav OUT_B.wav [A_HEARS_B [B_HEARS_A [B_RATE]]]
#
# A talks from 0 s and 30 s, B from 15 s and 45 s (turn_starts below), each
# turn 14 s of the speech recording from the offsets below, so its phrases lie
# where they lie in the speech recording, moved by (turn start - offset).
set -euo pipefail
speech=$1
out_a=$2
out_b=$3
a_hears_b=${4:--20}
b_hears_a=${5:--24}
b_rate=${6:-48000}

length=60
turn=14
a_starts=(0 30)
a_offsets=(0.5 1.0)
b_starts=(15 45)
b_offsets=(1.0 0.5)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -R "$speech" -r 48000 -c 1 -b 32 -e float "$work/a-voice.wav"
sox -R "$speech" -r 48000 -c 1 -b 32 -e float "$work/b-voice.wav" pitch -500

# Each speaker's own voice alone on a 60 s timeline.
#   place_turns VOICE OUT START:OFFSET...
place_turns() {
    local voice=$1 out=$2
    shift 2
    local cmd=(sox -R -D -m -v 1 "|sox -R -n -r 48000 -c 1 -p trim 0 $length")
    for turn_at in "$@"; do
        cmd+=(-v 1 "|sox -R $voice -p trim ${turn_at#*:} $turn fade h 0.01 $turn 0.05 pad ${turn_at%%:*}")
    done
    "${cmd[@]}" -b 32 -e float "$out" trim 0 "$length"
}
place_turns "$work/a-voice.wav" "$work/a-alone.wav" "${a_starts[0]}:${a_offsets[0]}" "${a_starts[1]}:${a_offsets[1]}"
place_turns "$work/b-voice.wav" "$work/b-alone.wav" "${b_starts[0]}:${b_offsets[0]}" "${b_starts[1]}:${b_offsets[1]}"

# Room tone of each microphone, about -84 dBFS RMS (below the room tone the
# speech recording carries), different noise for each.
sox -R -n -r 48000 -c 1 -b 32 -e float "$work/room.wav" synth $((2 * length)) pinknoise vol 0.0003
sox -R "$work/room.wav" "$work/room-a.wav" trim 0 "$length"
sox -R "$work/room.wav" "$work/room-b.wav" trim "$length" "$length"

# A level in dB as a factor.
gain() { awk -v db="$1" 'BEGIN { printf "%.9f", exp (db / 20 * log (10)) }'; }

# What each microphone hears: its own speaker, the other one late and quiet, its room.
sox -R -D -m -v 1 "$work/a-alone.wav" -v "$(gain "$a_hears_b")" \
    "|sox -R $work/b-alone.wav -p pad 0.050 trim 0 $length" -v 1 "$work/room-a.wav" \
    -b 24 "$out_a" trim 0 "$length"
sox -R -D -m -v 1 "$work/b-alone.wav" -v "$(gain "$b_hears_a")" \
    "|sox -R $work/a-alone.wav -p pad 0.030 trim 0 $length" -v 1 "$work/room-b.wav" \
    -b 24 "$work/b-48k.wav" trim 0 "$length"
sox -R "$work/b-48k.wav" -b 24 "$out_b" rate -v "$b_rate"
