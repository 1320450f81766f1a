/*
 * Builds the default settings block for each clean tool id, and compares two blocks. Every default
 * starts from the struct's generic values and changes only the fields its case names. The
 * compressor and tone cases also preset the leading hand-set Values and switch Manual on. Equality
 * ignores the Values whenever Manual is off.
 */
#include "model/CleanToolSettings.h"

CleanToolSettings defaultCleanToolSettings (std::int32_t id)
{
    CleanToolSettings s;

    // Ids with no case keep the generic block (A 50, B and C 0, Manual off). That includes
    // cleanClicks and any id outside the enum.
    switch (id)
    {
        case cleanPlosives:   s.B = 15.0f; s.C = 50.0f; break;
        case cleanNoise:      s.A = 10.0f; break;
        case cleanReverb:     s.A = 40.0f; s.B = 0.5f; break;
        case cleanBreaths:    s.B = 6.0f; break;
        case cleanEq:         s.A = 70.0f; s.Manual = true; break;
        case cleanCompressor:
        {
            // threshold 0 dB, ratio 1, knee 6 dB, attack 5 ms, release 150 ms,
            // output 0 dB, dry/wet 100 %, look-ahead 1 ms, RMS detector on,
            // automatic make-up off, expand off, logarithmic envelope off
            constexpr float compressor[] = { 0, 1, 6, 5, 150, 0, 100, 1, 1, 0, 0, 0 };
            s.Manual = true;
            // Only the first 12 Values are preset here, and the tone case presets the first 4. The
            // rest of the 44 stay zero.
            for (int i = 0; i < (int) std::size (compressor); ++i)
                s.Values[(std::size_t) i] = compressor[i];
            break;
        }
        case cleanTone:
        {
            // drive 0 dB, mix 30 %, starts at -20 dB, warmth 0 %
            constexpr float tone[] = { 0, 30, -20, 0 };
            s.A = 30.0f;
            s.Manual = true;
            for (int i = 0; i < (int) std::size (tone); ++i)
                s.Values[(std::size_t) i] = tone[i];
            break;
        }
        case cleanMush:       s.A = 100.0f; s.B = -1.0f; s.Manual = true; break;
        case cleanBoxiness:   s.A = 70.0f; break;
        case cleanConsonants: s.B = 4.0f; break;
        default: break;
    }

    return s;
}

bool cleanToolSettingsEqual (const CleanToolSettings& a, const CleanToolSettings& b) noexcept
{
    if (a.On != b.On || ! (a.A == b.A) || ! (a.B == b.B) || ! (a.C == b.C)
        || a.Option != b.Option || a.Manual != b.Manual)
        return false;

    // Manual already matches by this point, so both blocks have it off. Their Values may differ
    // without making the blocks unequal.
    if (! a.Manual)
        return true;

    for (std::size_t i = 0; i < a.Values.size(); ++i)
        if (! (a.Values[i] == b.Values[i]))
            return false;

    return true;
}
