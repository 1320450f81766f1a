#pragma once

// Helpers of the in-process tests of the main component: pumping the message
// loop until something happens, clearing away alert windows, and writing
// recordings made up for a test.

#include "support/MessagePump.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>

namespace vellora::test
{
/** A fresh data folder that the program uses while this object lives: it
    is named by VELLORA_DATA_DIR, which is removed again at the end.
*/
class ScopedDataFolder
{
public:
    ScopedDataFolder() { ::setenv ("VELLORA_DATA_DIR", folder.get().getFullPathName().toRawUTF8(), 1); }
    ~ScopedDataFolder() { ::unsetenv ("VELLORA_DATA_DIR"); }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::File operator/ (const juce::String& name) const { return folder / name; }

private:
    TempFolder folder;
    JUCE_DECLARE_NON_COPYABLE (ScopedDataFolder)
};

/** Longest wait for the first analysis of a test recording, ms. */
inline constexpr int analysisTimeoutMs = 30000;

/** Runs the message loop for a while. */
inline void pump (int milliseconds)
{
    pumpFor (milliseconds);
}

/** The modal alert on screen, if any. */
inline juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

/** Closes every alert on screen. */
inline void dismissAlerts()
{
    while (auto* alert = currentAlert())
    {
        alert->exitModalState (0);
        pump (20);
    }
}

/** The first component below (or at) `root` whose component ID is `id` and
    that is of the given type; null when none.
*/
template <typename Type = juce::Component>
Type* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        if (auto* typed = dynamic_cast<Type*> (&root))
            return typed;
    for (auto* child : root.getChildren())
        if (auto* found = findById<Type> (*child, id))
            return found;
    return nullptr;
}

/** Writes a WAV file whose samples come from a function of (channel, frame). */
inline void writeWav (const juce::File& file, double rate, int channels, int bits, std::int64_t frames,
                      const std::function<float (int, std::int64_t)>& sample)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    constexpr int block = 8192;
    juce::AudioBuffer<float> buffer (channels, block);
    for (std::int64_t done = 0; done < frames; done += block)
    {
        const auto n = (int) std::min<std::int64_t> (block, frames - done);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, sample (c, done + i));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, n));
    }
}
} // namespace vellora::test
