#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    The legend of the waveform's colours: one row of small swatches, each
    followed by its name. It always lists the six colours of the waveform itself
    and adds the bleed, sibilance and repair-tool marks while they are shown.
    Hovering over an entry tells what the colour means; a right click offers to
    hide the key.

    A key narrower than its ideal width draws itself smaller, down to 65 %, and
    is cut off below that. Message thread only.
*/
class ColourKey : public juce::Component,
                  public juce::TooltipClient
{
public:
    /** One swatch of the key. */
    struct Entry
    {
        juce::uint32 fill = 0;    /**< The swatch's colour, ARGB. */
        juce::uint32 outline = 0; /**< The swatch's outline, ARGB. */
        juce::String label;       /**< The name after the swatch. */
        juce::String tooltip;     /**< What the colour means. */
    };

    /** Height of the legend's text, in pixels. */
    static constexpr float fontHeight = 16.5f;

    ColourKey();
    ~ColourKey() override;

    /** Called when the user chooses "Hide Colour Key" from the right-click menu. */
    std::function<void()> onHide;

    /** Says which marks the waveform shows.

        @param showBleed       the bleed marks are shown
        @param showSibilants   the sibilance marks are shown
        @param toolMarkName    the name of the front repair tool's marks; empty when none are shown
        @param beingFixed      the front tool is on, so its marks are being fixed
        @returns false, changing nothing, when all four equal the stored ones;
                 true otherwise (the ideal width may have changed)
    */
    bool setMarks (bool showBleed, bool showSibilants, const juce::String& toolMarkName, bool beingFixed);

    /** The entries in drawing order, built anew at each call. */
    std::vector<Entry> getEntries() const;

    /** The width, in pixels, at which the key draws at full size. */
    int getIdealWidth() const;

    /** The tooltip of the entry under the mouse; empty when the mouse is outside the key. */
    juce::String getTooltip() override;

    /** The tooltip of the entry at an x of the key, in pixels; entries reach
        9 pixels (at full size) beyond their label on both sides, and right of
        everything the last entry answers.
    */
    juce::String getTooltipAt (float x) const;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;

private:
    float getScale() const;

    bool showBleed = false;
    bool showSibilants = false;
    juce::String toolMarkName;
    bool beingFixed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourKey)
};
