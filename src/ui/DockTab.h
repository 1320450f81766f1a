#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vellora::ui
{
//==============================================================================
/**
    A tab of the tool dock, with a close cross when the tab can be closed.

    A press on the cross arms the close without pressing the tab; releasing on the
    cross then posts the close, which runs onClose later on the message thread,
    and only if the tab still exists then. Releasing elsewhere does nothing, so a
    press on the cross never selects the tab. It never takes keyboard focus.
    Message thread only.
*/
class DockTab : public juce::Button
{
public:
    /** @param name      the tab's text and component name (the tool's name)
        @param closable  true to show the close cross
    */
    DockTab (const juce::String& name, bool closable);

    /** Clears onClose, so a close message still queued finds nothing to call. */
    ~DockTab() override;

    /** Called (asynchronously) when the cross was clicked. Unset: the cross does nothing. */
    std::function<void()> onClose;

    /** True when the tab shows a close cross. */
    bool isClosable() const noexcept { return closable; }

    /** The width the tab wants: its text's width in a 15-point font, rounded, + 50;
        20 less for a tab that cannot be closed.
    */
    int getPreferredWidth() const;

    /** The preferred width of a tab with this name, whether or not the tab exists. */
    static int preferredWidthFor (const juce::String& name, bool closable);

    /** Sets how the tab is drawn and repaints it when that changed.

        @param drawnAsTab  true while the dock is open: a tab with edges, its
                           fill telling front from back; false draws it as a
                           plain flat button
        @param inFront     true for the tab whose tool is shown
    */
    void setTabState (bool drawnAsTab, bool inFront);

    /** True while it is drawn as a tab. */
    bool isDrawnAsTab() const noexcept { return drawnAsTab; }
    /** True while its tool is the one shown. */
    bool isInFront() const noexcept { return inFront; }

    /** The close cross's hit zone in local coordinates; empty when not closable. */
    juce::Rectangle<int> getCloseZone() const;

    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const bool closable;
    bool inFront = false;
    bool drawnAsTab = false;
    bool closeArmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DockTab)
};
} // namespace vellora::ui
