// MainComponent: the voice tools. The compressor is heard in playback and in
// the export; until its panel is in the dock, its settings block stands in
// for the panel's dock status in the export report.

#include "app/MainComponent.h"

namespace
{
constexpr float limiterRatioFrom = 99.95f;   // the ratio knob's top reads as a limiter
constexpr float noOutputGainDb = 0.05f;
constexpr int ratioSlot = 1, thresholdSlot = 0, outputSlot = 5;

juce::String oneDecimal (float x)
{
    const auto r = std::round ((double) x * 10.0) / 10.0;
    return juce::String (r == 0.0 ? 0.0 : r, 1);
}
} // namespace

bool MainComponent::isCompressorActive() const
{
    return recordingFileExists() && buildRenderSettings().compressorActive();
}

juce::String MainComponent::getCompressorDockStatus() const
{
    const auto block = getCleanPanel (cleanCompressor).getSettings();
    if (! isCompressorActive())
        return "Not compressed";
    if (! block.Manual)
        return "Compressing, " + juce::String (juce::roundToInt (block.A)) + " %";

    const auto& v = block.Values;
    if (v[ratioSlot] <= 1.0f && std::abs (v[outputSlot]) < noOutputGainDb)
        return "On, set to nothing yet: click the robot for what's recommended";

    const auto ratio = v[ratioSlot] >= limiterRatioFrom ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))
                                                        : oneDecimal (v[ratioSlot]);
    return "Compressing at " + oneDecimal (v[thresholdSlot]) + " dB, " + ratio + ":1";
}
