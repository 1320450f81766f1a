#pragma once

#include "render/ExportOptions.h"

#include <juce_core/juce_core.h>

//==============================================================================
/*  The words for an export's format and for a pan position, as the export
    report and the main window's pan readout show them.
*/

/** A pan position: "centre", or "L " / "R " followed by 1 to 50.

    @param pan  -1 (left) to +1 (right); it is shown in steps of 1/50,
                rounded halves away from zero
*/
juce::String describePan (float pan);

/** The format line of the export report, such as "44.1 kHz, 16-bit, mono
    (mixed from 2 channels)" or "48 kHz, 32-bit float, stereo (from mono)".

    @param options         what the export is
    @param sampleRate      the export's sample rate in Hz
    @param sourceChannels  the recording's channel count; 0 or less leaves the channels out
*/
juce::String describeExportFormat (const ExportOptions& options, double sampleRate, std::int32_t sourceChannels);
