#pragma once

// An output device without a sound card, for benchmarks of the running
// window: a thread of its own asks the device manager's callback for one
// block after another at the pace a real device would (a block of 512
// frames every 10.7 ms at 48 kHz) and throws the sound away.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace vellora::bench
{
/** One stereo output device that pulls its callback at real-time pace. */
class PacedAudioDevice final : public juce::AudioIODevice, private juce::Thread
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockFrames = 512;
    static constexpr int outputs = 2;

    explicit PacedAudioDevice (const juce::String& typeName)
        : juce::AudioIODevice ("Paced output", typeName), juce::Thread ("Paced audio device")
    {
    }

    ~PacedAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockFrames }; }
    int getDefaultBufferSize() override { return blockFrames; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || isThreadRunning())
            return;
        callback = newCallback;
        callback->audioDeviceAboutToStart (this);
        startThread (juce::Thread::Priority::highest);
    }

    void stop() override
    {
        if (! isThreadRunning())
            return;
        stopThread (1000);
        callback->audioDeviceStopped();
        callback = nullptr;
    }

    bool isPlaying() override { return isThreadRunning(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockFrames; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 0b11; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return blockFrames; }
    int getInputLatencyInSamples() override { return 0; }

    /** Blocks pulled since the device started. */
    std::int64_t getBlocksPulled() const noexcept { return blocksPulled.load(); }

private:
    void run() override
    {
        std::vector<float> left (blockFrames), right (blockFrames);
        float* const channels[] = { left.data(), right.data() };
        const double blockMs = 1000.0 * blockFrames / rate;
        // A device that falls this far behind drops the lost blocks, as a real one would.
        const double mostLateMs = 4.0 * blockMs;

        auto due = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, channels, outputs, blockFrames, {});
            blocksPulled.fetch_add (1);

            due += blockMs;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - due > mostLateMs)
                due = now;
            else if (due > now)
                wait ((int) std::ceil (due - now)); // the schedule stays on time: `due` does not drift
        }
    }

    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
    std::atomic<std::int64_t> blocksPulled { 0 };
};

/** The device type that offers one PacedAudioDevice. */
class PacedAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* name = "Paced";

    PacedAudioDeviceType() : juce::AudioIODeviceType (name) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Paced output");
    }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        return outputDeviceName.isEmpty() || outputDeviceName == "Paced output" ? new PacedAudioDevice (name) : nullptr;
    }
};

/** Makes a device manager play through a PacedAudioDevice; false when it would not open. */
inline bool useThePacedDevice (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<PacedAudioDeviceType>());
    manager.setCurrentAudioDeviceType (PacedAudioDeviceType::name, true);
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == PacedAudioDeviceType::name && device->isPlaying();
}
} // namespace vellora::bench
