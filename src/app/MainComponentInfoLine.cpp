// MainComponent: the info line at the bottom of the window (the status of the
// edit, or what lies under the mouse) and what the pan and volume knobs do.

#include "app/MainComponent.h"

#include "model/InfoLineText.h"
#include "model/PlaybackKnobs.h"
#include "ui/Palette.h"

namespace palette = vellora::ui::palette;

//==============================================================================
void MainComponent::updateInfoLine()
{
    // The listening flags feed listeningPrefix, which makes the start of the status text; bleed
    // listening counts only while the bleed tool has marks.
    updateEnhanceRow();

    // The robot can pick a threshold only from a finished analysis.
    autoThresholdButton.setEnabled (isAnalysed() && ! bypassToggle.getToggleState());

    ListeningState listening;
    listening.humListen = humPanel.isListening();
    listening.sibilanceListen = sibilancePanel.isListening();
    listening.bleedListen = bleedPanel.isListening() && bleedHasMarks();
    listening.otherListenTarget = getListenTarget() != listenNone;
    listening.listeningToolName = getListeningToolName();
    listening.playOnlyMarks = ! getPlayOnlyMarks().empty();
    listening.cutsMode = cutsButton.getToggleState();

    updatePausesRow();
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    statusLabel.setTooltip ({});

    const auto& detection = edit.getDetection();
    StatusFacts facts;
    // A default File stands for no recording, and a directory is not counted as one.
    facts.hasRecording = currentFile != juce::File() && ! currentFile.isDirectory();
    facts.editReady = isAnalysed();
    facts.hasSound = detection.hasSound;
    facts.pausesOff = bypassToggle.getToggleState();
    facts.prefix = listeningPrefix (listening);
    facts.outputMode = getOutputMode();
    facts.cuts = (int) detection.cuts.size();
    facts.keptByHand = (int) detection.keptPauses.size();

    // The timings need a finished analysis and a positive sample rate; otherwise the facts keep
    // their defaults and nothing is divided by zero.
    if (facts.editReady && sampleRate > 0.0)
    {
        // Cut lengths are summed in samples as 64-bit. For example, cuts [1000, 5000) and [8000,
        // 9000) give 5000 samples, which is about 0.104 s at 48000 Hz.
        std::int64_t cutSamples = 0;
        for (const auto& cut : detection.cuts)
            cutSamples += cut.end - cut.start;

        facts.cutSeconds = (double) cutSamples / sampleRate;
        facts.lengthSeconds = (double) lengthInSamples / sampleRate;
        // The edited length is worked out only in cut output mode, because it needs a full edit
        // plan.
        if (facts.outputMode == outputModeCut)
            facts.editedSeconds = (double) edit.makeEditPlan (true, false).outputLength / sampleRate;
    }

    // The colour and tooltip were reset above, so each update starts from the plain text colour
    // before describeStatus fills in text and tooltip.
    const auto status = describeStatus (facts);
    statusLabel.setText (status.text, juce::dontSendNotification);
    statusLabel.setTooltip (status.tooltip);

    // Undo texts, Save and Export follow what the line reports.
    menuItemsChanged();
}

// Panels are checked from id 0 up to numCleanTools - 1. When no headphones are on,
// listeningToolName gets std::nullopt.
juce::String MainComponent::getListeningToolName() const
{
    // The first clean tool, in id order, whose headphones are on.
    for (int n = 0; n < numCleanTools; ++n)
        if (getCleanPanel (n).isListening())
            return listeningToolName (n);
    return listeningToolName (std::nullopt);
}

void MainComponent::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::updateWaveformHint()
{
    juce::String tooltip;

    // The search for a hover text runs only while the info button is down; otherwise the tooltip
    // stays empty.
    if (infoButton.getToggleState())
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

        // From the control under the pointer up to this window, the first
        // that explains itself.
        if (under != nullptr && isParentOf (under))
        {
            for (auto* c = under; c != nullptr && c != this; c = c->getParentComponent())
            {
                // The info line's own labels are passed over, so the walk moves on to their parent
                // and the line never repeats its own text.
                if (c == &statusLabel || c == &hintLabel)
                    continue;

                // A tooltip client whose tooltip is empty doesn't end the walk; its parent is
                // tried next.
                if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                {
                    tooltip = client->getTooltip();
                    if (tooltip.isNotEmpty())
                        break;
                }

                // The waveform's fixed hint is used only after analysis, and only when the
                // waveform's own tooltip was empty.
                if (c == &waveform && isAnalysed())
                {
                    tooltip = waveformHoverHint;
                    break;
                }
            }
        }
    }

    const auto text = infoLineHoverText (tooltip);
    // The text is set only when it differs, which avoids needless repaints on every mouse move.
    if (hintLabel.getText() != text)
        hintLabel.setText (text, juce::dontSendNotification);

    // Both labels share one rectangle. The hint shows whenever there is hover text; the status
    // shows only when there is none and the info button is down, so the two never show together.
    hintLabel.setVisible (text.isNotEmpty());
    statusLabel.setVisible (text.isEmpty() && infoButton.getToggleState());
}

//==============================================================================
void MainComponent::updatePanReadout()
{
    // panAmount maps the knob value to the pan applied to playback, and panTooltip builds the
    // readout from the same value.
    const auto value = panKnob.getValue();
    panSource.setPan (panAmount (value));
    panKnob.setTooltip (panTooltip (value));
}

void MainComponent::updateVolumeReadout()
{
    // The knob is in dB; the mute state is folded into the gain by volumeGain, not applied
    // separately.
    const auto db = volumeKnob.getValue();
    transportSwitch.setVolume (volumeGain (db, muteButton.getToggleState()));

    const auto icon = volumeIconName (db);
    // The icons are reloaded only when the icon name for this level changes.
    if (icon != currentVolumeIcon)
    {
        currentVolumeIcon = icon;
        muteButton.setIcons (icon, "volume-mute.svg", false);
    }

    // The tooltip uses the knob's own text formatting of the value.
    volumeKnob.setTooltip (volumeTooltip (volumeKnob.getTextFromValue (db)));
}
