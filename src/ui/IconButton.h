#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellora::ui
{
//==============================================================================
/**
    The program's icon button: a pictogram from the embedded icons, with an
    optional text beside it.

    The icon is drawn in the secondary grey at rest and in the text colour while
    hovered; toggled on (or while the on icon is forced) it uses the on icon in
    the on colour. With a button text the button gets the look's flat background
    and the icon sits left of the text. A button whose icon name is not one of the
    embedded icons draws no icon.

    It never takes keyboard focus, so the main window's shortcuts keep working.
    Message thread only.
*/
class IconButton : public juce::Button
{
public:
    /** @param name  the component's name; it is not shown (the button has no
                     text until setButtonText gives it one)
    */
    explicit IconButton (const juce::String& name = {});
    ~IconButton() override;

    /** Sets the icons by file name (for example "play.svg" and "pause.svg") and
        rebuilds the drawings.

        @param offIconName  drawn while the button is off
        @param onIconName   drawn while it is toggled on or the on icon is forced
        @param recolourAll  true to fill the shapes instead of outlining them
    */
    void setIcons (const juce::String& offIconName, const juce::String& onIconName, bool recolourAll);

    /** The same icon for both states; see setIcons(). */
    void setIcon (const juce::String& iconName, bool recolourAll);

    /** The colour of the on icon. Also becomes the button's
        TextButton::buttonOnColourId, so a button with text is filled with it while on.
    */
    void setOnColour (juce::Colour onColour);

    /** Draws the on icon whatever the toggle state (the play button shows the
        pause pictogram while playing without being toggled). Repaints only when
        the value changes.
    */
    void setShowOnIcon (bool shouldShowOnIcon);

    /** True while the on icon is forced. */
    bool getShowOnIcon() const noexcept { return showOnIcon; }

    /** Draws the icon's whole 24-unit canvas scaled to the button instead of
        fitting its shapes, so icons drawn on the same grid line up with each other.
    */
    void setCanvasScale (bool shouldScaleCanvas);

    /** Remakes the five drawings from the names, the fill flag and the on colour,
        then repaints. Does nothing while the off icon name is empty.
    */
    void rebuildIcons();

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintWithText (juce::Graphics&, const juce::Drawable* icon, float opacity, bool hovered, bool pressed);
    void paintIconOnly (juce::Graphics&, const juce::Drawable* icon, float opacity, bool pressed);

    juce::String offIconName, onIconName;
    bool recolourAll = false;
    bool showOnIcon = false;
    bool canvasScale = false;
    juce::Colour onColour;
    bool onColourSet = false;
    std::unique_ptr<juce::Drawable> offIcon, offHoverIcon, onIcon, onHoverIcon, darkIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace vellora::ui
