# Loudness control from the window, and the export's loudness as libebur128
# reads it, for the whole-program scripts (source after common.sh).

# Opens Loudness from the Tools list, chooses a preset (its text as the
# preset list shows it) and clicks Render, then waits until the recording's
# memory ($memory, written once a second) holds loudness control on with the
# preset's integrated target and true-peak ceiling (their dB as the preset
# names them). Render works once the first analysis is in. Fails with a
# message.
render_loudness_preset() {
    local preset=$1 integrated=$2 ceiling=$3 item
    item="popup/${preset// /_}"
    open_tool_panel loudnessRow loudnessPanel/render Loudness || return 1

    # The preset is clicked in the list once it has dropped down. A click the
    # list did not take (a list takes no click in its first moment) leaves it
    # open, and it is clicked again.
    click_until_showing loudnessPanel/preset "$item" || { echo "the preset list did not drop down"; return 1; }
    for _ in 1 2 3 4 5; do
        click_and_wait "$item" || true
        is_showing "$item" || break
    done
    ! is_showing "$item" || { echo "the preset list did not take \"$preset\""; return 1; }

    set_switch loudnessPanel/render on 'loudOn="1"' ||
        { echo "Render did not turn loudness control on"; cat "$memory" 2>/dev/null; return 1; }
    echo "loudness control on"
    wait_until 300 memory_has "loudIntegrated=\"$integrated" ||
        { echo "the preset \"$preset\" did not reach the recording's memory"; cat "$memory" 2>/dev/null; return 1; }
    memory_has "loudTruePeak=\"$ceiling" || { echo "the preset set no $ceiling dBTP ceiling"; cat "$memory"; return 1; }
    echo "with the targets of \"$preset\""
}

# Reads a file's loudness with libebur128 ($VELLORA_LOUDNESS_REFERENCE),
# prints what it read and sets $integrated (LUFS) and $truepeak (dBTP).
# Fails when the reference program is missing or read nothing.
measure_loudness() {
    local measured
    [ -x "${VELLORA_LOUDNESS_REFERENCE:-}" ] ||
        { echo "no loudness reference program (VELLORA_LOUDNESS_REFERENCE)"; return 1; }
    measured=$("$VELLORA_LOUDNESS_REFERENCE" "$1") || { echo "libebur128 could not read $1"; return 1; }
    echo "libebur128, $(basename "$1"): $measured"
    integrated=$(sed -n 's/.*integrated=\([-0-9.]*\).*/\1/p' <<<"$measured")
    truepeak=$(sed -n 's/.*truePeak=\([-0-9.]*\).*/\1/p' <<<"$measured")
    [ -n "$integrated" ] && [ -n "$truepeak" ] || { echo "libebur128 read no loudness from $1"; return 1; }
}

# Measures a file as measure_loudness does and judges it against a target:
# integrated loudness within 0.1 LU of the target (LUFS), true peak at or
# under the ceiling (dBTP). Prints the judgement; fails when it missed.
loudness_on_target() {
    local file=$1 aim=$2 ceiling=$3
    measure_loudness "$file" || return 1
    python3 - "$integrated" "$truepeak" "$aim" "$ceiling" <<'PY'
import sys
integrated, true_peak, aim, ceiling = (float(a) for a in sys.argv[1:5])
# The ceiling is set, and true peaks are read, to a tenth of a dB: libebur128's
# fourfold oversampling reads a peak that sits on the ceiling a few
# thousandths of a dB high, so the peak is judged at one decimal.
ok = abs(integrated - aim) <= 0.1 and round(true_peak, 1) <= ceiling
print("integrated %.3f LUFS (aim %.1f +-0.1), true peak %.3f dBTP (at most %.1f at one decimal): %s"
      % (integrated, aim, true_peak, ceiling, "ok" if ok else "MISSED"))
sys.exit(0 if ok else 1)
PY
}
