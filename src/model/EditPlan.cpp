/*
 * Turns the kept source intervals into an EditPlan of sections, each with its source start, output
 * start, gain and fades. It also maps positions between the source and the edited output in both
 * directions. Mute layout keeps every section at its source position, and the output is as long as
 * the original. The cut layout packs the sections end to end, with each neighbouring pair
 * overlapping by a crossfade. Both lookups binary-search the sections, so the kept intervals are
 * assumed to come in ascending, non-overlapping order.
 */
#include "model/EditPlan.h"

#include <algorithm>

EditPlan buildEditMap (const std::vector<Interval>& keptSections,
                       std::int64_t originalLength,
                       std::int64_t fade,
                       std::int32_t mode,
                       const std::vector<float>& gains,
                       std::int64_t edgeFade)
{
    EditPlan plan;
    plan.originalLength = originalLength;

    for (size_t i = 0; i < keptSections.size(); ++i)
    {
        const auto& kept = keptSections[i];
        // Empty or reversed intervals are skipped, but i still counts them. Gains therefore pair
        // with keptSections by position, and a missing gain means unity.
        if (kept.end - kept.start <= 0)
            continue;

        EditSection section;
        section.sourceStart = section.outputStart = kept.start;
        section.length = kept.end - kept.start;
        section.gain = i < gains.size() ? gains[i] : 1.0f;
        plan.sections.push_back (section);
    }

    auto& sections = plan.sections;
    if (sections.empty())
        return plan;

    // A negative edgeFade means the outer edges use the same fade as the joins.
    if (edgeFade < 0)
        edgeFade = fade;

    const auto startsRecording = [] (const EditSection& s) { return s.sourceStart == 0; };
    const auto endsRecording = [&] (const EditSection& s) { return s.sourceStart + s.length >= originalLength; };

    if (mode == muteLayout)
    {
        for (size_t i = 0; i < sections.size(); ++i)
        {
            auto& s = sections[i];
            const auto half = s.length / 2;
            // No fade is applied at the recording's own start or end. Elsewhere the fade is capped
            // at half the section so the fade-in and fade-out never overlap. For example, a
            // 100-sample section with a fade of 80 gets 50.
            s.fadeIn = startsRecording (s) ? 0 : std::min (half, i == 0 ? edgeFade : fade);
            s.fadeOut = endsRecording (s) ? 0 : std::min (half, i + 1 == sections.size() ? edgeFade : fade);
        }
        plan.outputLength = originalLength;
        return plan;
    }

    auto& first = sections.front();
    first.outputStart = 0;
    first.fadeIn = startsRecording (first) ? 0 : std::min (first.length / 2, edgeFade);

    for (size_t i = 1; i < sections.size(); ++i)
    {
        auto& previous = sections[i - 1];
        auto& s = sections[i];
        // Neighbours crossfade over the smallest of fade and half of either length. For example,
        // with fade 480, a previous section of 600 at output 0, and this section of 2000, the
        // overlap is 300, so this section starts at output 300.
        const auto overlap = std::min ({ fade, previous.length / 2, s.length / 2 });
        previous.fadeOut = overlap;
        s.fadeIn = overlap;
        s.outputStart = previous.outputStart + previous.length - overlap;
    }

    auto& last = sections.back();
    last.fadeOut = endsRecording (last) ? 0 : std::min (last.length / 2, edgeFade);
    plan.outputLength = last.outputStart + last.length;
    return plan;
}

std::int64_t editedToSource (const EditPlan& plan, std::int64_t p)
{
    const auto& sections = plan.sections;
    if (sections.empty())
        return p;

    // The last section starting at or before p; the first one when p lies before it.
    auto it = std::upper_bound (sections.begin(), sections.end(), p,
                                [] (std::int64_t pos, const EditSection& s) { return pos < s.outputStart; });
    // A position before the first section clamps to its start. Inside an overlap, the later
    // section is chosen. Past the last section, the position clamps to that section's source end.
    const auto& s = it == sections.begin() ? *it : *std::prev (it);
    return s.sourceStart + std::clamp<std::int64_t> (p - s.outputStart, 0, s.length);
}

std::int64_t sourceToEdited (const EditPlan& plan, std::int64_t s)
{
    // The first section that ends after s: s lies inside it or in the cut before it.
    const auto& sections = plan.sections;
    const auto it = std::upper_bound (sections.begin(), sections.end(), s,
                                      [] (std::int64_t pos, const EditSection& section)
                                      { return pos < section.sourceStart + section.length; });
    // A position at or beyond the end of every section maps to the output's end.
    if (it == sections.end())
        return plan.outputLength;
    // A position inside a cut maps to where the following section starts in the output.
    if (s < it->sourceStart)
        return it->outputStart;
    // The offset within the section carries over unchanged. For example, with sourceStart 1000 and
    // outputStart 300, source 1200 maps to 500.
    return s + it->outputStart - it->sourceStart;
}
