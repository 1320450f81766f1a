/*
 * Draws and drives one dock tab. The mouse handlers split each press in two: a press in
 * getCloseZone is kept from juce::Button entirely and only sets closeArmed, while any other press
 * goes to the button as usual. setTabState chooses between the framed tab look and the
 * look-and-feel's plain button, and paintButton reads the same close zone to highlight the cross
 * under the mouse.
 */
#include "ui/DockTab.h"

#include "ui/Palette.h"

namespace vellora::ui
{
namespace
{
constexpr float fontHeight = 15.0f;
constexpr int closableExtra = 50, notClosableLess = 20;
constexpr int closeZoneFromRight = 26, closeZoneWidth = 20, closeZoneTop = 4, closeZoneHeight = 19;
constexpr int crossReserve = 22, textHeight = 28;
constexpr float crossThickness = 1.6f;
constexpr juce::uint32 backTabFill = 0xff0d0f10;
} // namespace

DockTab::DockTab (const juce::String& name, bool isClosable)
    : juce::Button (name),
      closable (isClosable)
{
    setButtonText (name);
    setWantsKeyboardFocus (false);
}

DockTab::~DockTab()
{
    onClose = nullptr;
}

int DockTab::getPreferredWidth() const
{
    return preferredWidthFor (getButtonText(), closable);
}

int DockTab::preferredWidthFor (const juce::String& name, bool closable)
{
    // Example: a name 60 pixels wide gives 110 for a closable tab and 90 for one without the
    // cross.
    const int width = juce::roundToInt (juce::Font (fontHeight).getStringWidthFloat (name)) + closableExtra;
    return closable ? width : width - notClosableLess;
}

void DockTab::setTabState (bool shouldDrawAsTab, bool shouldBeInFront)
{
    if (drawnAsTab == shouldDrawAsTab && inFront == shouldBeInFront)
        return;
    drawnAsTab = shouldDrawAsTab;
    inFront = shouldBeInFront;
    repaint();
}

juce::Rectangle<int> DockTab::getCloseZone() const
{
    if (! closable)
        return {};
    // The zone spans x from w-26 to w-6 and y from 4 to 23, so it covers the cross drawn between
    // right-20 and right-12.
    return { getWidth() - closeZoneFromRight, closeZoneTop, closeZoneWidth, closeZoneHeight };
}

void DockTab::mouseDown (const juce::MouseEvent& e)
{
    // The press is swallowed here, so the button never sees it as a press and cannot fire its
    // click.
    if (getCloseZone().contains (e.getPosition()))
    {
        closeArmed = true;
        return;
    }

    closeArmed = false;
    juce::Button::mouseDown (e);
}

void DockTab::mouseDrag (const juce::MouseEvent& e)
{
    // A press that began on the cross is not a press of the tab: dragging it
    // must not push the tab down either.
    if (closeArmed)
        return;
    juce::Button::mouseDrag (e);
}

void DockTab::mouseUp (const juce::MouseEvent& e)
{
    // Only a press that started outside the cross reaches the button's release, which keeps the
    // button's press and release paired.
    if (! closeArmed)
    {
        juce::Button::mouseUp (e);
        return;
    }

    // Disarming comes first, so the next press starts clean whether or not this release lands on
    // the cross.
    closeArmed = false;
    if (getCloseZone().contains (e.getPosition()) && onClose)
    {
        // Posting lets onClose delete this tab without running inside its own mouse handler; the
        // safe pointer and the destructor's clearing of onClose both stop a queued call on a dead
        // tab.
        juce::MessageManager::callAsync ([tab = juce::Component::SafePointer<DockTab> (this)]
                                         {
                                             if (tab != nullptr && tab->onClose)
                                                 tab->onClose();
                                         });
    }
}

void DockTab::mouseMove (const juce::MouseEvent& e)
{
    juce::Button::mouseMove (e);
    // Without this the cross's highlight would not follow the mouse moving in and out of the close
    // zone.
    repaint();
}

void DockTab::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const int w = getWidth(), h = getHeight();

    if (drawnAsTab)
    {
        g.setColour (juce::Colour (inFront ? palette::background : backTabFill));
        g.fillRect (0, 0, w, h);
        g.setColour (juce::Colour (palette::border));
        g.fillRect (0, 0, 1, h);
        g.fillRect (w - 1, 0, 1, h);
        g.fillRect (0, 0, w, 1);
    }
    else
    {
        getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), hovered, pressed);
    }

    int textWidth = w;
    if (closable)
    {
        const bool overCross = isMouseOver() && getCloseZone().contains (getMouseXYRelative());
        const float right = (float) w;
        g.setColour (juce::Colour (overCross ? palette::text : palette::secondary));
        g.drawLine (right - 20.0f, 10.0f, right - 12.0f, 18.0f, crossThickness);
        g.drawLine (right - 12.0f, 10.0f, right - 20.0f, 18.0f, crossThickness);
        // The text is centred in the width left of the cross rather than across the whole tab.
        textWidth -= crossReserve;
    }

    g.setColour (juce::Colour ((drawnAsTab && inFront) || hovered ? palette::text : palette::secondary));
    g.setFont (juce::Font (fontHeight));
    // Text is centred in the top 28 pixels, not the full height; jmax stops a negative width on a
    // tab narrower than the cross.
    g.drawText (getButtonText(), 0, 0, juce::jmax (0, textWidth), textHeight, juce::Justification::centred, true);
}
} // namespace vellora::ui
