#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

//==============================================================================
/**
    The list under Edit > History: every undo step of the open recording,
    newest at the top, the step in force ticked and the redo steps greyed.
    Clicking a row closes the menu and then goes to that step.

    A custom popup-menu item holding a list box. It keeps its own copy of the
    step descriptions, so the history may change while the menu is open. The
    popup menu owns it and deletes it when the menu closes; the click's call
    is posted so that it runs after the menu has gone, and it carries copies
    of all it needs rather than pointing back at the list.
*/
class HistoryList : public juce::PopupMenu::CustomComponent,
                    private juce::ListBoxModel
{
public:
    /** Row height, pixels. */
    static constexpr int rowHeight = 28;
    /** Most rows shown at once; a longer history scrolls. */
    static constexpr int maxVisibleRows = 14;
    /** Smallest width the measured row texts count as, pixels. */
    static constexpr int minTextWidth = 200;
    /** Widest the list asks to be, pixels. */
    static constexpr int maxWidth = 620;

    /** Builds the list and measures the size it asks of the menu.

        @param descriptions  the description of every undo step, oldest first (taken over)
        @param currentEntry  the index of the step in force (0 = the oldest)
        @param onChoose      called, after the menu has closed, with the index of the clicked step
    */
    HistoryList (juce::StringArray descriptions,
                 std::int32_t currentEntry,
                 std::function<void (std::int32_t)> onChoose);

    ~HistoryList() override;

    /** The text of a step's row: its number counted from 1, ".  ", its description. */
    juce::String rowText (std::int32_t entry) const;

    /** The step shown in a row (rows count from the top, newest step first);
        negative for a row below the last step.
    */
    std::int32_t rowToEntry (int row) const noexcept;

    /** The list box that shows the rows. */
    juce::ListBox& getListBox() noexcept { return list; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void getIdealSize (int& width, int& height) override;

private:
    int idealWidth = 300;
    int idealHeight = rowHeight;
    juce::StringArray descriptions;
    std::int32_t currentEntry = -1;
    std::function<void (std::int32_t)> onChoose;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryList)
};
