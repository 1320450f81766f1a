#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/*  A slider whose value is an amount of dB to take away shows it as a cut: 8
    reads "-8.0 dB". Used by the Reduction rows of the repair tools and the
    de-esser.
*/

/** The text of a cut: "-" + the value with `decimals` decimals + " dB" above
    0 (8 with 1 decimal gives "-8.0 dB"), "0 dB" at 0 or below. A negative
    number of decimals counts as 0.
*/
juce::String cutValueText (double value, int decimals);

/** The cut a typed text means: the text's digits and points read as a
    number, taken positive ("-6", "6" and "6 dB" all give 6).
*/
double cutValueFromText (const juce::String& text);

/** Gives a slider the cut texts in both directions and clears its suffix (the
    texts carry " dB" themselves); refreshes the text box.
*/
void showAsCut (juce::Slider& slider, int decimals);

} // namespace vellora::ui
