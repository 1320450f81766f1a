#pragma once

#include "analysis/MusicMap.h"
#include "model/SpeechMask.h"
#include "render/EqBand.h"
#include "render/ListenTarget.h"
#include "render/ThirdOctaveLevels.h"

#include <memory>
#include <vector>

struct RenderSettings;

//==============================================================================
/**
    What one spectral stage of the render chain does. The chain holds three:
    noise reduction and de-reverberation after the hum removal, the music
    separation between the branch taps, and the EQ before the compressor.
    Each gets its own record, made from the render settings and the listen
    target by the functions below.
*/
struct SpectralSettings
{
    bool noiseOn = false;        /**< Noise reduction on. */
    bool reverbOn = false;       /**< De-reverberation on. */
    float noiseAmount = 10.0f;   /**< How far the noise is turned down, dB (the floor of the noise gain). */
    float reverbAmount = 40.0f;  /**< How much of the room's echo is taken out, %. */
    float room = 0.5f;           /**< The room's reverberation time, s. */
    SpeechMask speechMask;       /**< One byte per level block, 1 while talking; may be null. */
    std::shared_ptr<const vellora::MusicMap> musicMap; /**< The music to take out; only the separation holds one. */
    bool eqOn = false;           /**< The EQ curve is in force. */
    std::vector<EqBand> fixBands;    /**< The EQ fixes and the boxiness cut. */
    std::vector<EqBand> toneNotches; /**< Notches at the other steady tones, in force in the pauses only. */
    ThirdOctaveArray shapeGainsDb {}; /**< The voice shape's gains at the third-octave centres, dB. */
    float shapeHighPassHz = 0.0f;     /**< The voice shape's high-pass corner, Hz; 0 for none. */
};

/** The noise and de-reverb stage's settings: noise from clean block 2 (on,
    with a learned noise floor and a reduction above 0), de-reverb from block 3.
    Listening to noise runs the noise part alone, listening to reverb the
    de-reverb part alone; a listened stage before this one switches both off.
*/
SpectralSettings noiseReverbSettingsFor (const RenderSettings& settings, ListenTarget listen);

/** The separation stage's settings: the music map, when music was found and
    either the music is listened to, or nothing is and the music gain is not 1
    or a voice tool works. Otherwise the stage passes its input through.
*/
SpectralSettings separationSettingsFor (const RenderSettings& settings, ListenTarget listen);

/** The EQ stage's settings: the voice shape (clean block 5), the EQ fixes
    (block 8) and the boxiness cut (block 9) as one curve, and notches at the
    hum removal's other tones. Listening to one of the EQ tools (eq, mush,
    boxiness) keeps only that tool's part, switched on; the notches then stay
    out. A listened stage before the EQ switches it all off.
*/
SpectralSettings eqSettingsFor (const RenderSettings& settings, ListenTarget listen);

/** Notches at steady tones: for each frequency above 20 Hz, in order, a bell
    of -15 dB with Q = max(f / 40, 2). Frequencies of 20 Hz and below are skipped.
*/
std::vector<EqBand> makeToneNotches (const std::vector<double>& toneHz);

/** Adds the response of the tone notches (makeToneNotches) to a spectrum in dB,
    so that a chart of what hum removal leaves shows the other tones notched
    too: bin i, at i x binHz, gets the notches' summed gain there. Bin 0 is
    left as it is; no value falls below -200 dB.

    @param spectrumDb  dB per bin, changed in place
    @param binHz       bin spacing, Hz
    @param toneHz      the other steady tones, Hz
*/
void addToneNotchResponse (std::vector<float>& spectrumDb, double binHz, const std::vector<double>& toneHz);
