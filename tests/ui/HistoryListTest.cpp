#include "ui/HistoryList.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <optional>

using vellora::test::deliverPostedMessages;
using vellora::test::pumpFor;
using vellora::test::pumpUntil;

namespace
{
const juce::Colour hoverFill { 0xff131313 };
const juce::Colour background { 0xff000000 };

juce::StringArray steps (int count)
{
    juce::StringArray list;
    for (int i = 1; i <= count; ++i)
        list.add ("step " + juce::String (i));
    return list;
}


juce::MouseEvent clickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, {}, now, 1, false);
}

/** What one painted row shows. */
struct RowLook
{
    bool ticked = false;    // accent-blue pixels in the tick column
    int brightestText = 0;  // highest red channel in the text area
    juce::Colour fill;      // the row's background, right of the text
};

RowLook lookAtRow (const juce::Image& image, int row)
{
    RowLook look;
    const int top = row * HistoryList::rowHeight;
    for (int y = top; y < top + HistoryList::rowHeight; ++y)
    {
        for (int x = 6; x < 24; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            look.ticked = look.ticked || (c.getBlue() > 150 && c.getBlue() > c.getRed() + 40);
        }
        for (int x = 28; x < image.getWidth() - 6; ++x)
            look.brightestText = std::max (look.brightestText, (int) image.getPixelAt (x, y).getRed());
    }
    look.fill = image.getPixelAt (image.getWidth() - 3, top + HistoryList::rowHeight / 2);
    return look;
}

juce::Image paint (HistoryList& list)
{
    list.setVisible (true);
    return list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (HistoryList, OneStepIsOneTickedRow)
{
    HistoryList list (steps (1), 0, {});
    int w = 0, h = 0;
    list.getIdealSize (w, h);
    EXPECT_EQ (h, 28);
    EXPECT_EQ (w, HistoryList::minTextWidth + 64);
    EXPECT_EQ (list.getNumRows(), 1);
    EXPECT_EQ (list.rowText (0), "1.  step 1");

    const auto look = lookAtRow (paint (list), 0);
    EXPECT_TRUE (look.ticked);
    EXPECT_EQ (look.fill, hoverFill) << "the step in force starts selected";
}

TEST (HistoryList, ALongHistoryScrollsNewestFirst)
{
    HistoryList list (steps (20), 19, {});
    int w = 0, h = 0;
    list.getIdealSize (w, h);
    EXPECT_EQ (h, 14 * 28);
    EXPECT_EQ (list.getHeight(), h);

    EXPECT_EQ (list.rowToEntry (0), 19);
    EXPECT_EQ (list.rowText (list.rowToEntry (0)), "20.  step 20");
    EXPECT_EQ (list.rowText (list.rowToEntry (19)), "1.  step 1");

    auto* viewport = list.getListBox().getViewport();
    ASSERT_NE (viewport, nullptr);
    EXPECT_GT (viewport->getViewedComponent()->getHeight(), viewport->getViewHeight()) << "it scrolls";
}

TEST (HistoryList, RedoStepsAreGreyAndTheCurrentOneTicked)
{
    HistoryList list (steps (5), 2, {}); // two undos from the newest
    const auto image = paint (list);

    const auto newest = lookAtRow (image, 0);
    const auto next = lookAtRow (image, 1);
    const auto current = lookAtRow (image, 2);
    const auto older = lookAtRow (image, 3);

    EXPECT_FALSE (newest.ticked);
    EXPECT_FALSE (next.ticked);
    EXPECT_TRUE (current.ticked);
    EXPECT_FALSE (older.ticked);

    // Grey text peaks at 0x91 red, the main text at 0xe7.
    EXPECT_LE (newest.brightestText, 0x91);
    EXPECT_LE (next.brightestText, 0x91);
    EXPECT_GT (current.brightestText, 0xc0);
    EXPECT_GT (older.brightestText, 0xc0);

    EXPECT_EQ (newest.fill, background);
    EXPECT_EQ (current.fill, hoverFill);
}

TEST (HistoryList, AVeryLongDescriptionIsCutShort)
{
    auto descriptions = steps (2);
    descriptions.set (0, juce::String::repeatedString ("Threshold -45.0 dB, ", 40));
    HistoryList list (descriptions, 1, {});

    int w = 0, h = 0;
    list.getIdealSize (w, h);
    EXPECT_EQ (w, HistoryList::maxWidth);
    EXPECT_EQ (h, 2 * 28);

    // The text stops short of its right margin: cut with an ellipsis, not run off.
    const auto image = paint (list);
    const int top = 1 * HistoryList::rowHeight;
    for (int y = top; y < top + HistoryList::rowHeight; ++y)
        for (int x = image.getWidth() - 6; x < image.getWidth(); ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getRed(), 0) << x << "," << y;
}

TEST (HistoryList, AClickPostsTheStepAfterTheCallReturns)
{
    std::optional<std::int32_t> chosen;
    HistoryList list (steps (5), 4, [&] (std::int32_t entry) { chosen = entry; });

    list.listBoxItemClicked (1, clickOn (list));
    EXPECT_FALSE (chosen.has_value()) << "posted, not called at once";
    deliverPostedMessages();
    EXPECT_EQ (chosen, 3);

    // The ticked row still calls back; the history ignores a jump to the current step.
    chosen.reset();
    list.listBoxItemClicked (0, clickOn (list));
    deliverPostedMessages();
    EXPECT_EQ (chosen, 4);

    // Below the last row: nothing.
    chosen.reset();
    list.listBoxItemClicked (5, clickOn (list));
    deliverPostedMessages();
    EXPECT_FALSE (chosen.has_value());
}

TEST (HistoryList, ThePostedClickNeverTouchesTheDeletedList)
{
    // The menu deletes the list as it closes, before the posted call runs.
    // Build the list in storage the test controls, delete it and scribble
    // over it: a call that still read the list would see garbage.
    std::optional<std::int32_t> chosen;
    alignas (HistoryList) unsigned char storage[sizeof (HistoryList)];
    auto* list = new (storage) HistoryList (steps (3), 2, [&] (std::int32_t entry) { chosen = entry; });

    list->listBoxItemClicked (2, clickOn (*list));
    list->~HistoryList();
    std::memset (storage, 0xa5, sizeof (storage));

    deliverPostedMessages();
    EXPECT_EQ (chosen, 0);
}

TEST (HistoryList, AClickInARealMenuClosesItThenGoesToTheStep)
{
    std::optional<std::int32_t> chosen;
    bool listGoneWhenCalled = false;
    juce::Component::SafePointer<HistoryList> watched;

    // The framework closes a popup menu by itself at a moment when it finds
    // no window of the program focused, which a loaded machine can bring
    // about before the click arrives; such an attempt is made again.
    bool clicked = false;
    for (int attempt = 0; attempt < 5 && ! clicked; ++attempt)
    {
        {
            auto item = std::make_unique<HistoryList> (steps (4), 3, [&] (std::int32_t entry)
            {
                chosen = entry;
                listGoneWhenCalled = (watched == nullptr);
            });
            watched = item.get();

            juce::PopupMenu menu;
            menu.addCustomItem (60, std::move (item));
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }));
        }

        pumpUntil ([&] { return watched == nullptr || watched->isShowing(); });
        if (watched == nullptr)
            continue;

        // Press and release over the third row (step 2) through the window's peer.
        auto* peer = watched->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inRow = watched->getScreenPosition().toFloat() + juce::Point<float> (100.0f, 2.5f * HistoryList::rowHeight);
        const auto local = peer->globalToLocal (inRow);
        const auto send = [&] (juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        const auto closed = [&] { return watched == nullptr || ! watched->isShowing(); };
        send ({});
        pumpFor (20);
        if (closed())
            continue; // closed by the framework, and its peer with it

        EXPECT_EQ (watched->getListBox().getSelectedRow(), 2) << "the row under the pointer is selected";
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        if (closed())
            continue;
        send ({});
        clicked = true;
    }
    ASSERT_TRUE (clicked) << "the menu stayed open for a click in one of five attempts";

    pumpUntil ([&] { return chosen.has_value(); });

    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false) << "the menu has closed";
    pumpUntil ([&] { return watched == nullptr; });
    EXPECT_EQ (watched, nullptr) << "and deleted the list";
    EXPECT_TRUE (listGoneWhenCalled) << "the menu had deleted the list before the posted call ran";
}
