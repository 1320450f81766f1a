#pragma once

// A stand-in for the repair panel around a voice tool view: it keeps the
// tool's settings, answers the view's callbacks as the panel does (new values
// set Manual, Recommended clears it, the knobs move A, B, C) and gives the
// view the settings back, so a test sees the whole round trip.

#include "../panels/PanelTestSupport.h"
#include "../ui/UiTestSupport.h"

#include "model/CleanToolSettings.h"
#include "repair/VoiceToolView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vellora::test
{
struct ViewOwner
{
    explicit ViewOwner (int kind, juce::Rectangle<int> size = { 0, 0, 660, 560 })
        : view (kind), settings (defaultCleanToolSettings (kind))
    {
        view.setBounds (size);
        view.onValuesChanged = [this] (const VoiceToolView::Parameters& v)
        {
            values.push_back (v);
            settings.Manual = true;
            settings.Values = v;
            view.setSettings (settings);
        };
        view.onRecommended = [this]
        {
            ++recommended;
            settings.Manual = false;
            view.setSettings (settings);
        };
        view.onKnobs = [this] (float a, float b, float c)
        {
            knobs.push_back ({ a, b, c });
            settings.A = a;
            settings.B = b;
            settings.C = c;
            view.setSettings (settings);
        };
        view.setSettings (settings);
    }

    /** Replaces the settings as the panel's setSettings would. */
    void set (const CleanToolSettings& s)
    {
        settings = s;
        view.setSettings (settings);
    }

    /** Clicks the Recommended button and lets the click arrive. */
    void clickRecommended()
    {
        view.recommendedButton.triggerClick();
        pumpMessages (20);
    }

    /** A child of the view with a component id; null when there is none. */
    juce::Component* find (const juce::String& id)
    {
        auto* found = childWithId (view, id);
        if (found == nullptr)
            ADD_FAILURE() << "no control " << id;
        return found;
    }

    /** Clicks a button of the view and lets the click arrive. */
    void click (const juce::String& id)
    {
        if (auto* button = dynamic_cast<juce::Button*> (find (id)))
            button->triggerClick();
        pumpMessages (20);
    }

    /** The control of the view with a component id. */
    template <typename Type>
    Type& control (const juce::String& id)
    {
        return test::control<Type> (view, id);
    }

    ScopedLook look;
    VoiceToolView view;
    CleanToolSettings settings;
    std::vector<VoiceToolView::Parameters> values;
    std::vector<std::array<float, 3>> knobs;
    int recommended = 0;
};

/** Features with a speech level track: `count` frames at each of the levels,
    a quiet level far below and a loud level that lets every level count as
    speech from `floorDb` up.
*/
inline std::shared_ptr<vellora::CleanupFeatures> featuresWithLevels (const std::vector<float>& levels, float floorDb = -68.0f)
{
    auto f = std::make_shared<vellora::CleanupFeatures>();
    f->levelDb = levels;
    f->quietLevelDb = -100.0f;
    f->loudLevelDb = floorDb + 18.0f;
    return f;
}
} // namespace vellora::test
