// MainComponent: Enhance. One press turns the repair tools on with settings
// placed from what the analyses found, at the chosen Strength, as one undo
// step; Put back returns every tool as it was before the first press, as
// one more. The window never shows the panel or its row, but keeps both
// current with what was found.

#include "app/MainComponent.h"

#include "app/ListenSource.h"

#include <algorithm>

namespace
{
// The panel's size while it is never placed in the dock, pixels.
constexpr int enhancePanelWidth = 400, enhancePanelHeight = 520;

// Both a null map and one with no stretches count as nothing found.
bool hasStretches (const auto& map)
{
    return map != nullptr && ! map->stretches.empty();
}
} // namespace

//==============================================================================
void MainComponent::setUpEnhance (const WindowSettings& preferences)
{
    // The Strength starts where the saved preferences left it.
    enhancePanel.setStrength ((float) preferences.enhanceStrength);
    enhancePanel.onEnhance = [this] { applyEnhanceStrength(); };
    enhancePanel.onPutBack = [this] { putBackBeforeEnhance(); };
    // Once the slider settles, the Strength is saved and, if Enhance was already applied, applied
    // again.
    enhancePanel.onStrengthChanged = [this] { enhanceStrengthSettled(); };
    enhancePanel.onLevelsChanged = [this]
    {
        requestPlaybackRebuild();
        updateInfoLine();
    };
    // Both listen toggles go through setListenExclusive, so at most one source is heard at a time.
    enhancePanel.onListenBackground = [this] { enhanceListenClicked (enhancePanel.backgroundListen, listenSources::background); };
    enhancePanel.onListenMusic = [this] { enhanceListenClicked (enhancePanel.musicListen, listenSources::music); };

    // The size is set here because no layout ever places this panel.
    enhancePanel.setSize (enhancePanelWidth, enhancePanelHeight);
    addChildComponent (enhancePanel);
    addChildComponent (enhanceRow);
    enhancePanel.setComponentID ("enhancePanel");
    enhanceRow.setComponentID ("enhanceRow");
    enhanceTab.setComponentID ("enhanceTab");
}

void MainComponent::enhanceStrengthSettled()
{
    // The Strength is saved each time it settles, even before Enhance has been pressed.
    settingsFile->setValue (settingsKeys::enhanceStrength, enhancePanel.strengthSlider.getValue());

    // Once applied, a new Strength sets the tools again.
    if (settingsBeforeEnhance.has_value())
        applyEnhanceStrength();
}

void MainComponent::enhanceListenClicked (juce::Button& toggle, int source)
{
    // Switching a toggle off passes none, which ends any listening.
    setListenExclusive (toggle.getToggleState() ? source : listenSources::none);
}

bool MainComponent::isEnhanceReady() const
{
    return isAnalysed() && cleanupFeatures != nullptr;
}

//==============================================================================
void MainComponent::applyEnhanceStrength()
{
    // Does nothing until the analysis and the clean-up features are both in.
    if (! isEnhanceReady())
        return;

    // This stays false after the first press until Put back clears the snapshot, so presses at
    // other Strengths keep the original snapshot.
    const bool firstApplication = ! settingsBeforeEnhance.has_value();
    const auto strength = (float) enhancePanel.strengthSlider.getValue();
    const auto findings = gatherEnhanceFindings();
    // At least one harmonic is used, even when the finding reports none.
    const auto harmonics = std::max (humPanel.getFinding().highestHarmonic, 1);
    // Frequency choice 1 is the same value the hum preset uses for its detected choice.
    constexpr int detectedFrequency = 1;

    // This is filled in inside the change, so the message afterwards describes exactly what was
    // set.
    SessionSettings applied;
    // The undo name carries the Strength rounded: for example, 62.6 becomes "Enhance (strength 63
    // %)".
    history.recordNamedChange ("Enhance (strength " + juce::String (juce::roundToInt (strength)) + " %)",
                               [&] (SessionSettings& s)
                               {
                                   // Put back returns to what was there before the first press,
                                   // however often the Strength sets the tools again.
                                   if (firstApplication)
                                       settingsBeforeEnhance = s;

                                   // Only the fields Enhance is allowed to change go into base.
                                   // The pauses and other settings in s are left untouched.
                                   EnhanceSettings base;
                                   base.clean = s.clean;
                                   base.deEssOn = s.deEssOn;
                                   base.deEssSensitivity = s.deEssSensitivity;
                                   base.deEssMax = s.deEssMax;
                                   base.deEssFrom = s.deEssFrom;
                                   base.bleedOn = s.bleedOn;
                                   base.bleedSensitivity = s.bleedSensitivity;
                                   base.humOn = s.humOn;
                                   base.loudness = s.loudness;

                                   // The clean-up side follows only the findings: nothing held back.
                                   const auto r = applyEnhanceNoise (findings, strength, 0.0f, base);

                                   // The results are copied back field by field. The hum frequency
                                   // and harmonics change only when hum comes on; otherwise they
                                   // keep their old values.
                                   s.clean = r.clean;
                                   s.deEssOn = r.deEssOn;
                                   s.deEssSensitivity = r.deEssSensitivity;
                                   s.deEssMax = r.deEssMax;
                                   s.deEssFrom = r.deEssFrom;
                                   s.bleedOn = r.bleedOn;
                                   s.bleedSensitivity = r.bleedSensitivity;
                                   s.loudness = r.loudness;
                                   s.humOn = r.humOn;
                                   if (s.humOn)
                                   {
                                       s.humFrequency = detectedFrequency;
                                       s.humHarmonics = harmonics;
                                   }
                                   applied = s;
                               });

    // The sibilants are looked for properly once de-essing first comes on.
    if (firstApplication && sibilancePanel.getSettings().on)
        startSibilanceDetect();

    // The message is stored so that updateEnhanceRow can show it beside the findings.
    enhanceMessage = describeEnhanceMessage (applied);
    updateEnhanceRow();
}

void MainComponent::putBackBeforeEnhance()
{
    // Put back with no Enhance applied is a no-op.
    if (! settingsBeforeEnhance.has_value())
        return;

    // The snapshot is taken out and cleared before the change is recorded, so the next Enhance
    // press counts as a first one and snapshots afresh.
    const auto before = std::move (*settingsBeforeEnhance);
    settingsBeforeEnhance.reset();
    enhanceMessage.clear();

    // Only what Enhance sets goes back: the pauses and the hand edits stay as they are now.
    history.recordNamedChange ("Put back (before Enhance)", [&before] (SessionSettings& s)
                               {
                                   s.clean = before.clean;
                                   s.loudness = before.loudness;
                                   s.humOn = before.humOn;
                                   s.humFrequency = before.humFrequency;
                                   s.humHarmonics = before.humHarmonics;
                                   s.humTones = before.humTones;
                                   s.deEssOn = before.deEssOn;
                                   s.deEssSensitivity = before.deEssSensitivity;
                                   s.deEssMax = before.deEssMax;
                                   s.deEssFrom = before.deEssFrom;
                                   s.bleedOn = before.bleedOn;
                                   s.bleedSensitivity = before.bleedSensitivity;
                               });
    // Refreshes the panel so Put back is disabled and the row no longer reads "on".
    updateEnhanceRow();
}

//==============================================================================
EnhanceFindings MainComponent::gatherEnhanceFindings() const
{
    // A tool whose marks are null and one with an empty list both count as no finding.
    const auto hasMarks = [this] (int cleanToolId)
    {
        const auto* marks = getCleanToolMarks (cleanToolId);
        return marks != nullptr && ! marks->empty();
    };

    EnhanceFindings f;
    f.features = cleanupFeatures;
    f.clicks = hasMarks (cleanClicks);
    f.plosives = hasMarks (cleanPlosives);
    f.breaths = hasMarks (cleanBreaths);
    f.sibilance = hasStretches (sibilanceMap);
    // Hum counts as found only once a scan exists and that scan found it.
    f.hum = humPanel.getScan() != nullptr && humPanel.getFinding().found;
    f.bleed = hasStretches (bleedMap);
    f.music = musicMap != nullptr && musicMap->found;
    f.channels = numChannels;
    return f;
}

EnhanceFindingCounts MainComponent::countEnhanceFindings() const
{
    const auto count = [this] (int cleanToolId)
    {
        const auto* marks = getCleanToolMarks (cleanToolId);
        // No marks yet counts as zero.
        return marks != nullptr ? (std::int32_t) marks->size() : 0;
    };

    EnhanceFindingCounts c;
    c.clicks = count (cleanClicks);
    c.plosives = count (cleanPlosives);
    c.consonants = count (cleanConsonants);
    c.breaths = count (cleanBreaths);
    c.sibilants = sibilanceMap != nullptr ? (std::int32_t) sibilanceMap->stretches.size() : 0;
    // Without a scan, humHz keeps its default.
    if (humPanel.getScan() != nullptr)
        c.humHz = getDetectedHumHz();
    c.bleedFound = hasStretches (bleedMap);
    c.musicFound = musicMap != nullptr && musicMap->found;
    // The room figure is the gap between the loud and quiet levels. For example, -18 dB loud and
    // -60 dB quiet give 42. It is set only when any levels were measured.
    if (cleanupFeatures != nullptr && ! cleanupFeatures->levelDb.empty())
        c.roomDb = cleanupFeatures->loudLevelDb - cleanupFeatures->quietLevelDb;
    return c;
}

// Keeps the panel, which is never shown, and its row up to date: the status text, music state,
// which buttons are enabled, and the row's label.
void MainComponent::updateEnhanceRow()
{
    updateVoiceToolCounts();

    const bool hasEdit = isAnalysed();
    const bool ready = isEnhanceReady();

    juce::String summary;
    // The summary moves through three stages: no recording, analysis still running, then the
    // counts of what was found.
    if (! hasEdit)
        summary = "Open a recording, and Enhance turns on every tool with the settings found for it.";
    else if (! ready)
        summary = "Listening to the recording...";
    else
        summary = describeEnhanceFindings (countEnhanceFindings());
    enhancePanel.setStatus (summary, enhanceMessage);

    // A null music map after analysis means the music search is still running.
    auto musicState = (int) EnhancePanel::noRecording;
    if (hasEdit)
        musicState = musicMap == nullptr ? EnhancePanel::listening
                   : musicMap->found     ? EnhancePanel::found
                                         : EnhancePanel::noneFound;
    enhancePanel.setMusicState (musicState);

    enhancePanel.setEnhanceEnabled (ready);
    // Put back is enabled only while a snapshot from before Enhance is held.
    enhancePanel.setPutBackEnabled (settingsBeforeEnhance.has_value());

    juce::String rowText ("Enhance...");
    // "on" takes priority over "ready": once Enhance is applied, the row says so whatever the
    // analysis state.
    if (hasEdit)
        rowText = settingsBeforeEnhance.has_value() ? "Enhance: on" : ready ? "Enhance: ready" : "Enhance: listening...";
    if (enhanceRow.getButtonText() != rowText)
        enhanceRow.setButtonText (rowText);
}
