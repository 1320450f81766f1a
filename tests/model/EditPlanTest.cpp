/*
 * Checks buildEditMap, which turns kept sample intervals into EditSections (source start, output
 * start, length, fade in, fade out, gain), and the two position maps between source and edited
 * time. In cutLayout each section after the first starts earlier in the output by the crossfade it
 * shares with the one before. In muteLayout every section stays at its source position.
 */
#include "model/EditPlan.h"
#include "model/PauseDetection.h"

#include <gtest/gtest.h>

namespace
{
using Intervals = std::vector<Interval>;

// Builds an expected section in the aggregate's field order, with gain defaulting to 1.
EditSection section (std::int64_t source, std::int64_t output, std::int64_t length,
                     std::int64_t fadeIn, std::int64_t fadeOut, float gain = 1.0f)
{
    return { source, output, length, fadeIn, fadeOut, gain };
}
} // namespace

TEST (EditPlan, WorkedExampleInBothLayouts)
{
    // 300 blocks of 480 samples at 48 kHz make 144000 samples: talk in blocks 0-99 and 200-299,
    // quiet between.
    std::vector<float> levels (300, -80.0f);
    std::fill (levels.begin(), levels.begin() + 100, -20.0f);
    std::fill (levels.begin() + 200, levels.end(), -20.0f);
    const auto found = findPauses (levels, 480, 144000, 48000.0, PauseParams(), {}, {}, {});
    const auto fade = msToSamples (effectiveFadeMs (PauseParams()), 48000.0);
    ASSERT_EQ (fade, 480);

    // The first kept section runs to 56640, 8640 samples past the end of the talk, and the second
    // starts 8640 before 96000. Cut, the second starts at 56640 - 480 = 56160, so the output is
    // 56160 + 56640 = 112800.
    const auto cut = buildEditMap (found.keptSections, 144000, fade, cutLayout);
    EXPECT_EQ (cut.outputLength, 112800);
    EXPECT_EQ (cut.sections, (std::vector<EditSection> { section (0, 0, 56640, 0, 480),
                                                         section (87360, 56160, 56640, 480, 0) }));

    // Mute keeps the full 144000 samples and puts the second section at its source start.
    const auto mute = buildEditMap (found.keptSections, 144000, fade, muteLayout);
    EXPECT_EQ (mute.outputLength, 144000);
    EXPECT_EQ (mute.sections, (std::vector<EditSection> { section (0, 0, 56640, 0, 480),
                                                          section (87360, 87360, 56640, 480, 0) }));
}

TEST (EditPlan, LayoutsAndFades)
{
    struct Case
    {
        const char* name;
        Intervals kept;
        std::int64_t length, fade;
        int mode;
        std::vector<float> gains;
        std::int64_t edgeFade;
        std::vector<EditSection> sections;
        std::int64_t outputLength;
    };
    // A 200-sample section can't carry a 480 crossfade, so the overlap is 100, half of it, and the
    // output is 200 + 10000 - 100 = 10100. Edges at 0 or at the recording's end get no fade, and a
    // negative edge fade uses the crossfade length. The empty [150, 150) section is dropped with
    // its gain 0.25, so gain 2 goes with the second section.
    const Case cases[] = {
        { "whole recording, cut", { { 0, 1000 } }, 1000, 48, cutLayout, {}, -1, { section (0, 0, 1000, 0, 0) }, 1000 },
        { "whole recording, mute", { { 0, 1000 } }, 1000, 48, muteLayout, {}, -1, { section (0, 0, 1000, 0, 0) }, 1000 },
        { "nothing", {}, 1000, 48, cutLayout, {}, -1, {}, 0 },
        { "only empty or inverted sections", { { 5, 5 }, { 9, 3 } }, 1000, 48, muteLayout, {}, -1, {}, 0 },
        { "overlap limited by a short section", { { 0, 200 }, { 1000, 11000 } }, 11000, 480, cutLayout, {}, -1,
          { section (0, 0, 200, 0, 100), section (1000, 100, 10000, 100, 0) }, 10100 },
        { "edge fades inside the recording, cut", { { 100, 1100 }, { 2000, 3000 } }, 5000, 50, cutLayout, {}, 20,
          { section (100, 0, 1000, 20, 50), section (2000, 950, 1000, 50, 20) }, 1950 },
        { "negative edge fade means fade", { { 100, 1100 } }, 5000, 50, cutLayout, {}, -7,
          { section (100, 0, 1000, 50, 50) }, 1000 },
        { "mute: first and later short sections", { { 2000, 2050 }, { 3000, 3050 }, { 4000, 5000 } }, 5000, 100, muteLayout, {}, 10,
          { section (2000, 2000, 50, 10, 25), section (3000, 3000, 50, 25, 25), section (4000, 4000, 1000, 100, 0) }, 5000 },
        { "gains by index, skipped entries dropped with their section", { { 0, 100 }, { 150, 150 }, { 200, 300 } }, 300, 10, cutLayout,
          { 0.5f, 0.25f, 2.0f }, -1, { section (0, 0, 100, 0, 10, 0.5f), section (200, 90, 100, 10, 0, 2.0f) }, 190 },
        { "missing gains are 1", { { 0, 100 }, { 200, 300 } }, 300, 10, muteLayout, { 0.5f }, -1,
          { section (0, 0, 100, 0, 10, 0.5f), section (200, 200, 100, 10, 0, 1.0f) }, 300 },
    };
    for (const auto& c : cases)
    {
        const auto plan = buildEditMap (c.kept, c.length, c.fade, c.mode, c.gains, c.edgeFade);
        EXPECT_EQ (plan.sections, c.sections) << c.name;
        EXPECT_EQ (plan.outputLength, c.outputLength) << c.name;
        EXPECT_EQ (plan.originalLength, c.length) << c.name;
    }
}

TEST (EditPlan, PositionMapping)
{
    // Sections [100, 1100) and [2000, 3000) of a 5000-sample recording, crossfade 50.
    const auto cut = buildEditMap ({ { 100, 1100 }, { 2000, 3000 } }, 5000, 50, cutLayout, {}, 20);
    // Output start 950 = 1000 - 50, because in the output the sections overlap by the crossfade.
    ASSERT_EQ (cut.sections[1].outputStart, 950);

    struct Case
    {
        std::int64_t position, expected;
    };
    // In the overlap [950, 1000) of the output, the later section is the source. Positions outside
    // the output clamp to the first section's start or the last section's end.
    const Case toSource[] = {
        { -10, 100 },   // before the start: the first section's start
        { 0, 100 },     { 500, 600 },
        { 949, 1049 },  // inside the crossfade, still the first section
        { 950, 2000 },  // the later section wins from its start
        { 1949, 2999 }, { 1950, 3000 },
        { 99999, 3000 }, // beyond the output: the last section's end
    };
    for (const auto& c : toSource)
        EXPECT_EQ (editedToSource (cut, c.position), c.expected) << c.position;

    // Source positions inside a cut map to where the next section starts in the output: 950 for
    // both 1100 and 1500. 2500 is 500 into the second section, so it maps to 950 + 500 = 1450.
    const Case toEdited[] = {
        { 0, 0 },       // inside the cut before the first section
        { 100, 0 },     { 600, 500 }, { 1099, 999 },
        { 1100, 950 },  // inside a cut: the next section's start
        { 1500, 950 },  { 2500, 1450 },
        { 3000, 1950 }, // after the last section: the output length
        { 4999, 1950 },
    };
    for (const auto& c : toEdited)
        EXPECT_EQ (sourceToEdited (cut, c.position), c.expected) << c.position;

    // In mute layout, output and source positions coincide inside sections, but a position in a
    // muted pause maps back to the end of the section before it.
    const auto mute = buildEditMap ({ { 100, 1100 }, { 2000, 3000 } }, 5000, 50, muteLayout);
    EXPECT_EQ (editedToSource (mute, 1500), 1100) << "a muted pause maps to the end of the section before";
    EXPECT_EQ (sourceToEdited (mute, 2500), 2500);

    // With no sections, editedToSource returns its input unchanged and sourceToEdited returns 0,
    // the empty output's length.
    const EditPlan empty = buildEditMap ({}, 0, 10, cutLayout);
    EXPECT_EQ (editedToSource (empty, 1234), 1234);
    EXPECT_EQ (sourceToEdited (empty, 1234), 0);
}
