// MainComponent: the voice tools. What each of them found in this recording
// (and whether it has something to apply) goes to its panel; the compressor
// has its row, tab and panel in the dock and is heard in playback and export.

#include "app/MainComponent.h"

#include "render/VoiceToolDescription.h"

juce::String MainComponent::describeVoiceToolResult (int cleanToolId, bool& ready) const
{
    const auto description = getVoiceToolDescription (cleanToolId, cleanupFeatures,
                                                      getCleanPanel (cleanToolId).getSettings());
    ready = description.ready;
    return description.text;
}
