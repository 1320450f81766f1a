/*
 * Shows the undo history as a popup-menu item. The constructor measures the rows and fixes the
 * ideal size it reports through getIdealSize, and selects the row of the step in force. Rows are
 * drawn newest first, so rowToEntry turns each list row into a step index for painting and
 * clicking. A click closes the menus, then posts the chooser with the step index.
 */
#include "ui/HistoryList.h"

#include "ui/Palette.h"

#include <algorithm>

namespace
{
namespace palette = vellora::ui::palette;
const juce::Colour backgroundColour { palette::background };
const juce::Colour hoverFillColour { palette::hoverFill };
const juce::Colour accentColour { palette::accent };
const juce::Colour textColour { palette::text };
const juce::Colour secondaryTextColour { palette::secondary };

constexpr float textHeight = 17.0f;

// Where the tick and the text sit in a row, pixels.
constexpr int tickX = 6;
constexpr int tickWidth = 18;
constexpr int textX = 28;
constexpr int textRightMargin = 6;

// Room beside the widest text: the tick column, the margins and a scroll bar.
constexpr int widthBesideText = 64;

juce::Font rowFont()
{
    return juce::Font (textHeight);
}

juce::String tickText()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93")); // U+2713 CHECK MARK
}
} // namespace

HistoryList::HistoryList (juce::StringArray descriptionsToShow,
                          std::int32_t current,
                          std::function<void (std::int32_t)> chooser)
    : juce::PopupMenu::CustomComponent (false),
      descriptions (std::move (descriptionsToShow)),
      currentEntry (current),
      onChoose (std::move (chooser))
{
    // The list box calls back into this object for its rows, so the model is cleared again in the
    // destructor.
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, backgroundColour);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    list.setMouseMoveSelectsRows (true);
    addAndMakeVisible (list);

    const auto font = rowFont();
    // Starting at minTextWidth keeps short histories from making a narrow menu.
    int widest = minTextWidth;
    for (int entry = 0; entry < descriptions.size(); ++entry)
        widest = std::max (widest, juce::roundToInt (font.getStringWidthFloat (rowText (entry))));

    // Example: a widest row of 300 pixels gives 364, capped at 620; 3 steps give 84 pixels of
    // height, and an empty history still gets one 28-pixel row.
    idealWidth = std::min (widest + widthBesideText, maxWidth);
    idealHeight = rowHeight * std::clamp (descriptions.size(), 1, maxVisibleRows);

    setSize (idealWidth, idealHeight);
    list.updateContent();

    // The row is the reverse of the index: with 5 steps, step 4, the newest, is row 0.
    if (currentEntry >= 0 && currentEntry < descriptions.size())
        list.selectRow (descriptions.size() - 1 - currentEntry);
}

HistoryList::~HistoryList()
{
    // Clearing the model stops the list box, which is destroyed after this body runs, from calling
    // back into it.
    list.setModel (nullptr);
}

juce::String HistoryList::rowText (std::int32_t entry) const
{
    return juce::String (entry + 1) + ".  " + descriptions[entry];
}

std::int32_t HistoryList::rowToEntry (int row) const noexcept
{
    // Example: with 5 steps, row 0 gives 4, row 4 gives 0 and row 5 gives -1.
    return descriptions.size() - row - 1;
}

int HistoryList::getNumRows()
{
    return descriptions.size();
}

void HistoryList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto entry = rowToEntry (row);
    // Rows outside the history, as the list box may ask for, draw nothing.
    if (entry < 0 || entry >= descriptions.size())
        return;

    if (selected)
        g.fillAll (hoverFillColour);

    g.setFont (rowFont());

    if (entry == currentEntry)
    {
        g.setColour (accentColour);
        g.drawText (tickText(), tickX, 0, tickWidth, height, juce::Justification::centred, false);
    }

    // Steps after the one in force are the redo steps and are drawn in the secondary colour.
    g.setColour (entry > currentEntry ? secondaryTextColour : textColour);
    g.drawText (rowText (entry), textX, 0, width - textX - textRightMargin, height,
                juce::Justification::centredLeft, true);
}

void HistoryList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Closing the menus may delete this list, and the posted call runs after
    // the menu has deleted it for sure: take copies of all the call needs first.
    const auto entry = rowToEntry (row);
    // The chooser is copied out of the member before the menus close, because closing may delete
    // the member.
    auto choose = onChoose;

    juce::PopupMenu::dismissAllActiveMenus();

    // A click below the last step, or with no chooser, only closes the menu.
    if (entry < 0 || choose == nullptr)
        return;

    juce::MessageManager::callAsync ([choose = std::move (choose), entry] { choose (entry); });
}

void HistoryList::resized()
{
    list.setBounds (getLocalBounds());
}

void HistoryList::getIdealSize (int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}
