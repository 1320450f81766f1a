#pragma once

// What the Enhance benchmark drives in the main window, and the findings it
// adds to an hour's analyses so that every tool has something to do; the job
// restart benchmark adds the same findings.

#include "app/MainComponent.h"

#include <memory>

//==============================================================================
/** Reaches what the benchmark drives and the results it adds. */
struct MainComponentEnhanceProbe
{
    static void enhance (MainComponent& m) { m.applyEnhanceStrength(); }
    static void putBack (MainComponent& m) { m.putBackBeforeEnhance(); }
    static void updateRow (MainComponent& m) { m.updateEnhanceRow(); }
    static bool busy (MainComponent& m) { return m.cleanupFeatures == nullptr || m.humScanJob.isRunning(); }

    /** Hum at 60 Hz with four harmonics, and a leak every minute. */
    static void addFindings (MainComponent& m)
    {
        vellora::HumFinding hum;
        hum.found = true;
        hum.fundamentalHz = 60.0;
        hum.foundHarmonics = { 1, 2, 3, 4 };
        hum.highestHarmonic = 4;
        m.applyHumScan ({ hum, m.humPanel.getScan() });

        auto bleed = std::make_shared<vellora::BleedMap>();
        for (std::int64_t minute = 0; minute < 60; ++minute)
            bleed->stretches.push_back ({ minute * 2880000 + 480000, minute * 2880000 + 528000 });
        m.bleedMap = std::move (bleed);
        m.updateInfoLine();
    }
};
