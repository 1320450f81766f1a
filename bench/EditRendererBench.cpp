// Playback and export assemble the edited timeline block by block; with no
// repair stage in the chain this is little more than a copy, so it must run
// far faster than real time and leave the time to the stages.

#include "SyntheticRecording.h"

#include "model/EditPlan.h"
#include "render/EditRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vellora::bench;

void RenderEditedHour (benchmark::State& state)
{
    const auto blockSize = (std::int32_t) state.range (0);
    const auto plan = planWithCuts (oneHour);
    SyntheticRecording recording;

    TimelineBuffers buffers (blockSize);
    for (auto _ : state)
        renderTimeline (plan, buffers, blockSize, recording);

    // Seconds of edited audio rendered per second: how many times real time.
    state.counters["xRealTime"] = benchmark::Counter ((double) plan.outputLength / sampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sections"] = (double) plan.sections.size();
}
} // namespace

BENCHMARK (RenderEditedHour)->Arg (512)->Arg (32768)->Unit (benchmark::kMillisecond);
