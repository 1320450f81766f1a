#pragma once

// A small made-up recording for the waveform tests: 100 s at 48 kHz in 10 ms
// blocks, with every level the same unless a test sets them, shown in a view
// whose wave area is 1000 x 222 pixels (bottom edge at y 232).

#include "model/PauseDetection.h"
#include "model/WaveformData.h"
#include "ui/WaveformView.h"

#include <vector>

namespace vellora::test
{
struct FlatRecording
{
    static constexpr double rate = 48000.0;
    static constexpr std::int32_t blockSize = 480;
    static constexpr std::int64_t length = 4800000; // 100 s
    static constexpr int viewWidth = 1062, viewHeight = 300;
    static constexpr int waveWidth = 1000, waveBottom = 232;

    std::vector<float> peaks, levels;
    PauseDetection edit;

    explicit FlatRecording (float levelDb = -20.0f)
        : peaks ((size_t) (length / blockSize), levelDb + 3.0f),
          levels ((size_t) (length / blockSize), levelDb)
    {
    }

    WaveformData record (float threshold = -45.0f) const
    {
        WaveformData d;
        d.peakLevels = &peaks;
        d.levels = &levels;
        d.editLists = &edit;
        d.blockSize = blockSize;
        d.sampleRate = rate;
        d.length = length;
        d.threshold = threshold;
        return d;
    }

    /** Sets every block in [fromSecond, toSecond) to a level (peaks 3 dB above). */
    void setLevel (double fromSecond, double toSecond, float levelDb)
    {
        for (auto b = (size_t) (fromSecond * 100.0); b < (size_t) (toSecond * 100.0) && b < levels.size(); ++b)
        {
            levels[b] = levelDb;
            peaks[b] = levelDb + 3.0f;
        }
    }
};

/** A view of the size the waveform tests use, holding a recording's record. */
inline void showInView (WaveformView& view, const WaveformData& data)
{
    view.setSize (FlatRecording::viewWidth, FlatRecording::viewHeight);
    view.setData (data);
}
} // namespace vellora::test
