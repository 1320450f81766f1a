#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/**
    One row of the tool dock's list: the tool's name in bold on the left and what
    the tool is doing (the rest of the button text) on the right.

    The button text is the tool's name followed by its state, e.g. "Hum: 50 Hz"
    or "Hum..." (which shows the name alone). While the row is toggled on (its
    tool is open) a bar marks its left edge. A TextButton::textColourOffId other
    than the plain text colour adds a status dot in that colour. It never takes
    keyboard focus. Message thread only.
*/
class ToolRow : public juce::Button
{
public:
    /** @param toolName  the tool's name, also the component's name */
    explicit ToolRow (const juce::String& toolName);
    ~ToolRow() override;

    /** The tool's name given at construction. */
    const juce::String& getToolName() const noexcept { return toolName; }

    /** The description part of a row text: what follows the first occurrence of
        the tool's name, without leading ':' and spaces, trimmed; "..." and a
        text without the name give an empty description.
    */
    static juce::String descriptionOf (const juce::String& rowText, const juce::String& toolName);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const juce::String toolName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolRow)
};
} // namespace vellora::ui
