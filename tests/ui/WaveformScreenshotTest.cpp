// Shows a real speech recording in the waveform view, with the pauses found in
// it, a pause kept by hand and a stretch removed by hand, in a real window, and
// writes pictures of it to the build tree (tests/ui-screenshots/waveform.png and
// waveform-marks.png) for a person to look at after a change of the drawing.

#include "UiTestSupport.h"

#include "model/PauseDetection.h"
#include "support/TestData.h"
#include "ui/ColourKey.h"
#include "ui/Palette.h"
#include "ui/WaveformView.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr std::int32_t blockSize = 480; // 10 ms at 48 kHz
constexpr float silenceDb = -100.0f;
constexpr int pictureWidth = 1262, keyHeight = 34, viewHeight = 380;

/** The recording's sample peak per 10 ms block, in dB. */
struct SpeechLevels
{
    std::vector<float> peaks;
    std::int64_t length = 0;
    double sampleRate = 0.0;

    SpeechLevels()
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (vellora::test::dataFile ("speech-48k-mono.wav")), true));
        if (reader == nullptr)
            return;
        length = (std::int64_t) reader->lengthInSamples;
        sampleRate = reader->sampleRate;

        juce::AudioBuffer<float> block (1, blockSize);
        for (std::int64_t start = 0; start < length; start += blockSize)
        {
            const auto n = (int) std::min<std::int64_t> (blockSize, length - start);
            reader->read (&block, 0, n, start, true, false);
            const float peak = block.getMagnitude (0, 0, n);
            peaks.push_back (peak > 0.0f ? std::max (silenceDb, 20.0f * std::log10 (peak)) : silenceDb);
        }
    }
};

/** The key above the view, as the main window shows them. */
class Picture : public juce::Component
{
public:
    Picture()
    {
        addAndMakeVisible (key);
        addAndMakeVisible (view);
        setSize (pictureWidth, keyHeight + viewHeight);
    }

    void resized() override
    {
        key.setBounds (getWidth() - WaveformView::scaleWidth - key.getIdealWidth(), 2, key.getIdealWidth(), keyHeight - 4);
        view.setBounds (0, keyHeight, getWidth(), viewHeight);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::background)); }

    ColourKey key;
    WaveformView view;
};

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = vellora::test::writeScreenshot (image, name);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_GT (file.getSize(), 10000);
    std::cout << "waveform picture: " << file.getFullPathName() << std::endl;
}

/** The pauses of the recording with one pause partly kept and a stretch of
    speech removed by hand.
*/
struct HandEditedRecording
{
    SpeechLevels levels;
    PauseParams params;
    PauseDetection edit;
    Interval kept, removed;

    HandEditedRecording()
    {
        params.threshold = -45.0f;
        const auto automatic = findPauses (levels.peaks, blockSize, levels.length, levels.sampleRate, params, {}, {}, {});
        if (automatic.cuts.empty() || automatic.keptSections.size() < 4)
            return;

        // Keep the middle third of the longest pause; remove 0.4 s from the
        // middle of the fourth stretch that plays.
        const auto longest = *std::max_element (automatic.cuts.begin(), automatic.cuts.end(),
                                                [] (const Interval& a, const Interval& b) { return a.length() < b.length(); });
        kept = { longest.start + longest.length() / 3, longest.start + 2 * longest.length() / 3 };
        const auto& talk = automatic.keptSections[3];
        const auto middle = (talk.start + talk.end) / 2;
        removed = { middle - 9600, middle + 9600 };

        edit = findPauses (levels.peaks, blockSize, levels.length, levels.sampleRate, params, {},
                           IntervalSet::fromIntervals ({ kept }), IntervalSet::fromIntervals ({ removed }));
    }

    WaveformData record() const
    {
        WaveformData d;
        d.peakLevels = &levels.peaks;
        d.levels = &levels.peaks;
        d.editLists = &edit;
        d.blockSize = blockSize;
        d.sampleRate = levels.sampleRate;
        d.length = levels.length;
        d.threshold = params.threshold;
        return d;
    }
};
} // namespace

TEST (WaveformScreenshot, ShowsARealRecordingWithItsCuts)
{
    vellora::test::ScopedLook scoped;
    juce::Desktop::setMousePosition ({ 1919, 1079 }); // keep the pointer off the window

    const HandEditedRecording recording;
    ASSERT_EQ (recording.levels.sampleRate, 48000.0);
    ASSERT_GT (recording.levels.length, 48000 * 15);
    ASSERT_GE (recording.edit.cuts.size(), 4u);
    ASSERT_FALSE (recording.edit.keptPauses.empty());
    ASSERT_FALSE (recording.edit.removedStretches.empty());

    Picture picture;
    picture.view.setData (recording.record());
    picture.view.setPlayhead (recording.levels.length * 2 / 5, false);
    vellora::test::DesktopHarness window (picture, { 20, 20 });
    vellora::test::pumpMessages (200);

    const auto image = picture.createComponentSnapshot (picture.getLocalBounds());
    writePng (image, "waveform.png");

    // The whole recording is in view; the first cut (the room tone before the
    // first word) shows its colour, and speech shows green.
    auto& view = picture.view;
    const auto& firstCut = recording.edit.cuts.front();
    const int cutX = (int) view.frameToX ((double) (firstCut.start + firstCut.end) / 2.0);
    const juce::Colour cutOverBlack = juce::Colour (palette::background).overlaidWith (juce::Colour (palette::willBeCut));
    EXPECT_TRUE (vellora::test::isNear (image.getPixelAt (cutX, keyHeight + 40), cutOverBlack.getARGB(), 3));
    int green = 0;
    for (int x = 0; x < view.getWaveWidth(); ++x)
        green += vellora::test::isNear (image.getPixelAt (x, keyHeight + view.getWaveBottom() - 2), palette::speech, 2) ? 1 : 0;
    EXPECT_GT (green, view.getWaveWidth() / 3);
}

TEST (WaveformScreenshot, ShowsMarksLoopAndSelectionZoomedIn)
{
    vellora::test::ScopedLook scoped;
    juce::Desktop::setMousePosition ({ 1919, 1079 });

    const HandEditedRecording recording;
    ASSERT_FALSE (recording.edit.cuts.empty());

    Picture picture;
    auto& view = picture.view;
    view.setData (recording.record());
    view.setView (3.0 * 48000.0, 6.0 * 48000.0 / 1200.0); // 3 s to 9 s
    view.setPlayhead (6 * 48000, false);
    view.setLoop (4 * 48000, 5 * 48000, true);
    view.setBleedMarks ({ { 3 * 48000 + 12000, 3 * 48000 + 30000 } });
    view.setSibilanceMarks ({ { 5 * 48000 + 20000, 5 * 48000 + 26000 }, { 7 * 48000, 7 * 48000 + 5000 } }, true, { 7.5f, 14.0f });
    view.setToolMarks ({ { 6 * 48000 + 30000, 6 * 48000 + 30001 }, { 8 * 48000, 8 * 48000 + 20000 } }, true, {});
    picture.key.setMarks (true, true, "Breaths (turned down)", true);
    picture.resized();
    vellora::test::DesktopHarness window (picture, { 20, 20 });
    vellora::test::pumpMessages (200);

    // A dragged selection through the window, as a user makes one.
    const float y = (float) keyHeight + 60.0f;
    const float from = view.frameToX (7.4 * 48000.0), to = view.frameToX (7.9 * 48000.0);
    window.move ({ from, y });
    window.press ({ from, y });
    window.drag ({ (from + to) / 2.0f, y });
    window.drag ({ to, y });
    window.release ({ to, y });
    EXPECT_LT (view.getSelectionStart(), view.getSelectionEnd());
    vellora::test::pumpMessages (100);

    writePng (picture.createComponentSnapshot (picture.getLocalBounds()), "waveform-marks.png");
}
