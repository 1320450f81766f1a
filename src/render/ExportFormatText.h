#pragma once

#include "render/ExportOptions.h"

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/** The format line of the export report, such as "44.1 kHz, 16-bit, mono
    (mixed from 2 channels)" or "48 kHz, 32-bit float, stereo (from mono)".

    @param options         what the export is
    @param sampleRate      the export's sample rate in Hz
    @param sourceChannels  the recording's channel count; 0 or less leaves the channels out

    A panned stereo export ends with ", panned " and the pan's own words
    (describePan).
*/
juce::String describeExportFormat (const ExportOptions& options, double sampleRate, std::int32_t sourceChannels);
