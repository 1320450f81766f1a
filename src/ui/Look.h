#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/**
    The program's dark look: one colour scheme for every framework widget and a
    flat drawing of buttons, labels, combo boxes, popup menus, the menu bar and
    sliders.

    Widgets steer it through component properties (a missing property counts as
    false or as the stated default):
    - "small" (on a label or its parent, or on a combo box): a smaller font and,
      for a combo box, a narrower arrow column;
    - "flat" (combo box): no box and no outline, only a small filled arrow and
      right-aligned text;
    - "wrap" (label): the text may wrap over as many lines as fit;
    - "fontSize" (text button): the button's font height in pixels;
    - "knobRadius" (rotary slider): the knob's largest radius in pixels [15];
    - "bipolar" (rotary slider): the value arc starts from the middle of the range.

    Text is set in DejaVu Sans when the system has it, so it looks the same on
    every machine; otherwise the framework's own sans-serif choice is kept.

    The application owns one instance (combo item style off) and makes it the
    default look; getInstance() gives a second one with the combo item style on,
    which the drop-down lists of a few combo boxes use. Message thread only.
*/
class Look : public juce::LookAndFeel_V4
{
public:
    /** Builds the look and sets its colour scheme.

        @param comboItemStyle  true to draw ordinary popup-menu items in the
                               look's own compact item style (no tick, no
                               shortcut), as the drop-down lists of combo boxes
                               that use this look want; false for the
                               framework's item with the shortcut on the right.
    */
    explicit Look (bool comboItemStyle = false);

    /** The shared instance with the combo item style on. It is made on first use
        and deleted when the program shuts down; components that use it must be
        gone by then.
    */
    static Look& getInstance();

    /** True when ordinary popup-menu items are drawn in the compact combo style. */
    bool usesComboItemStyle() const noexcept { return comboItemStyle; }

    /** The name of the typeface the look sets its text in: "DejaVu Sans" when the
        system has it, else empty (the framework's own sans-serif choice is kept).
    */
    static juce::String getTextTypefaceName();

    /** The font of a button's text at a given height: the button's "fontSize"
        property when it has one, else min(height x 0.55, 15).
    */
    static juce::Font getButtonFont (const juce::Component& button, int buttonHeight);

    //==============================================================================
    /** Flat fill by state and a 1-pixel outline; the colour passed in is ignored. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The button's "fontSize", else min(height x 0.55, 15). */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** One centred line; black on a light on colour, 40 % alpha when disabled. */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The framework's item with the shortcut drawn bold on the right, or the
        compact combo item style (see the constructor).
    */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    /** Height 17. */
    juce::Font getPopupMenuFont() override;
    /** Items at least 26 pixels high; separators 50 wide and a tenth of the standard height. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    /** Black, with a 1-pixel border line along the bottom. */
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    /** 28 pixels. */
    int getDefaultMenuBarHeight() override;
    /** Height 16.5. */
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    /** Hover and open fills, centred text. */
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    /** An outlined box with a chevron, or only a small arrow for "flat" boxes. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** 13 with "small", else min(height x 0.75, 17). */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** Places the box's text label for the plain, "small" and "flat" layouts;
        the label may squeeze a long item down to the framework's default
        minimum horizontal scale.
    */
    void positionComboBoxText (juce::ComboBox&, juce::Label& labelToPosition) override;

    /** Text squeezed sideways no further than the label's own minimum horizontal
        scale, and never when the label sets none; wraps on a line break or with
        "wrap".
    */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** 12.5 with "small" on the label or its parent, else the label's font at least 14 high. */
    juce::Font getLabelFont (juce::Label&) override;

    /** The framework's value box, allowed to squeeze a long value down to the
        framework's default minimum horizontal scale.
    */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The bar style and the horizontal style; other styles as the framework draws them. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    /** 8 pixels. */
    int getSliderThumbRadius (juce::Slider&) override;
    /** An arc over the range, a value arc and a pointer. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** Strokes an arc 2 pixels wide with round ends; nothing when it is not more
        than 0.001 radians long.

        @param centre      the arc's centre
        @param radius      in pixels
        @param fromAngle   in radians, clockwise from straight up
        @param toAngle     in radians, clockwise from straight up
    */
    static void drawKnobArc (juce::Graphics&, juce::Point<float> centre, float radius,
                             float fromAngle, float toAngle, juce::Colour);

private:
    const bool comboItemStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
} // namespace vellora::ui

/** True when a button is toggled on and its on colour is light enough that dark
    text and icons read better on it: alpha above 200 and a perceived brightness
    (sqrt (0.241 R^2 + 0.691 G^2 + 0.068 B^2), channels 0..1) above 0.45. A
    transparent TextButton::buttonOnColourId counts as the on fill 0xff262a4a.
*/
bool hasLightOnColour (const juce::Button& button);
