// Shows every widget of the kit in its states in a real window and writes a
// picture of it to the build tree (tests/ui-screenshots/widgets.png), for a
// person to look at after a change of the look.

#include "UiTestSupport.h"

#include "ui/BarSlider.h"
#include "ui/DevicesBack.h"
#include "ui/DockTab.h"
#include "ui/EmbeddedIcons.h"
#include "ui/HeaderRow.h"
#include "ui/IconButton.h"
#include "ui/NameLabel.h"
#include "ui/Palette.h"
#include "ui/PauseSection.h"
#include "ui/PowerSwitch.h"
#include "ui/TimeDisplay.h"
#include "ui/ToolRow.h"

#include <gtest/gtest.h>

namespace ui = vellora::ui;
namespace palette = vellora::ui::palette;

namespace
{
// The gallery's fixed size. The test expects the snapshot to match it exactly, and resized gives
// the tool list all the height left below its row, minus a 10-pixel margin.
constexpr int galleryWidth = 1000, galleryHeight = 760;
// iconCell is the horizontal pitch of one icon column in paint: three variants 30 pixels apart,
// with the name below. iconRowHeight is the vertical pitch of an icon row. resized starts the
// widget rows below two such rows.
constexpr int iconCell = 96, iconRowHeight = 58;

/** Every widget of the kit, in its states, laid out in rows. */
class Gallery : public juce::Component
{
public:
    // The constructor creates each widget, puts it into one fixed state and adds it as a child,
    // but gives it no bounds. setSize comes last so that resized runs only once every array it
    // indexes is filled.
    Gallery()
    {
        // One accent colour serves as the on colour of every icon button, of the pauses section's
        // buttons and of the accent text button.
        const auto accent = juce::Colour (palette::accent);

        // Icon buttons: rest, hovered, pressed, on in accent, disabled, pause shown while playing.
        for (int i = 0; i < 6; ++i)
        {
            // The OwnedArray owns each button, and the gallery adds it as a child for display
            // only.
            auto* b = iconButtons.add (new ui::IconButton());
            b->setIcon ("headphones.svg", false);
            b->setOnColour (accent);
            addAndMakeVisible (b);
        }
        // The index of each button matches the order in the comment above. setState forces the
        // hover and pressed looks without a real mouse. The test moves the pointer off the window
        // so that a real mouse state does not replace them.
        iconButtons[1]->setState (juce::Button::buttonOver);
        iconButtons[2]->setState (juce::Button::buttonDown);
        iconButtons[3]->setToggleState (true, juce::dontSendNotification);
        iconButtons[4]->setEnabled (false);
        iconButtons[5]->setIcons ("play.svg", "pause.svg", true);
        iconButtons[5]->setShowOnIcon (true);

        // Two buttons that show both text and an icon. Only the second is toggled on, so the pair
        // shows the off and on looks side by side.
        for (int i = 0; i < 2; ++i)
        {
            auto* b = textIconButtons.add (new ui::IconButton());
            b->setButtonText ("Listen");
            b->setIcon ("headphones.svg", false);
            b->setOnColour (accent);
            addAndMakeVisible (b);
        }
        textIconButtons[1]->setToggleState (true, juce::dontSendNotification);

        // Switches: off, off hovered, on, on hovered, disabled.
        for (int i = 0; i < 5; ++i)
            addAndMakeVisible (switches.add (new ui::PowerSwitch ("Remove hum")));
        // Switch 0 stays off at rest. Switch 3 combines on with hover, a case neither 1 nor 2
        // covers alone.
        switches[1]->setState (juce::Button::buttonOver);
        switches[2]->setToggleState (true, juce::dontSendNotification);
        switches[3]->setToggleState (true, juce::dontSendNotification);
        switches[3]->setState (juce::Button::buttonOver);
        switches[4]->setEnabled (false);

        // Text buttons: the mode buttons, a toggled one in accent, a disabled one.
        for (const auto* text : { "Original", "Edited", "Cuts", "Accent", "Disabled" })
            addAndMakeVisible (textButtons.add (new juce::TextButton (text)));
        // The connected edges join the first three buttons into one strip: the left one joins on
        // its right, the middle one on both sides, the right one on its left. resized places them
        // with no gap so the edges meet.
        textButtons[0]->setConnectedEdges (juce::Button::ConnectedOnRight);
        textButtons[1]->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        textButtons[2]->setConnectedEdges (juce::Button::ConnectedOnLeft);
        textButtons[1]->setToggleState (true, juce::dontSendNotification);
        // Only this button gets the accent as its on colour. The toggled middle mode button keeps
        // the look-and-feel's default.
        textButtons[3]->setColour (juce::TextButton::buttonOnColourId, accent);
        textButtons[3]->setToggleState (true, juce::dontSendNotification);
        textButtons[4]->setEnabled (false);

        // Combo boxes: plain, small, flat.
        for (int i = 0; i < 3; ++i)
        {
            // Every box has the same two items with id 1 selected. No notification is sent because
            // nothing listens.
            auto* box = combos.add (new juce::ComboBox());
            box->addItem ("Shorten pauses to", 1);
            box->addItem ("Remove pauses", 2);
            box->setSelectedId (1, juce::dontSendNotification);
            addAndMakeVisible (box);
        }
        // "small" and "flat" are plain component properties. lookAndFeelChanged is called after
        // setting them so each box takes them into account now rather than at a later look change.
        combos[1]->getProperties().set ("small", true);
        combos[2]->getProperties().set ("flat", true);
        for (auto* box : combos)
            box->lookAndFeelChanged();

        // Labels: plain, small, wrapped.
        label.setText ("Threshold", juce::dontSendNotification);
        label.setFont (juce::Font (15.0f));
        smallLabel.setText ("Small label", juce::dontSendNotification);
        smallLabel.getProperties().set ("small", true);
        wrapLabel.setText ("A hint that wraps over as many lines as fit in the label.", juce::dontSendNotification);
        wrapLabel.getProperties().set ("wrap", true);
        wrapLabel.setFont (juce::Font (16.0f));
        wrapLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
        for (auto* l : { &label, &smallLabel, &wrapLabel })
            addAndMakeVisible (l);

        // Bar sliders (rest and disabled), a horizontal slider, two knobs.
        for (int i = 0; i < 2; ++i)
        {
            // Each bar slider runs from -80 to -6 dB in steps of 0.1, shows one decimal with a "
            // dB" suffix and starts at -45. Its name label is a separate child of the gallery, so
            // resized places it beside the slider.
            auto* s = barSliders.add (new ui::BarSlider());
            s->setRange (-80.0, -6.0, 0.1);
            s->setTextValueSuffix (" dB");
            s->setNumDecimalPlacesToDisplay (1);
            s->setValue (-45.0, juce::dontSendNotification);
            s->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
            s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
            s->getNameLabel().setText (i == 0 ? "Threshold" : "Disabled", juce::dontSendNotification);
            s->getNameLabel().setFont (juce::Font (15.0f));
            addAndMakeVisible (s);
            addAndMakeVisible (s->getNameLabel());
        }
        barSliders[1]->setEnabled (false);

        // The text box is 64 x 24 pixels on the slider's right. The range -36 to -10 holds the
        // value -16.
        horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
        horizontal.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 24);
        horizontal.setRange (-36.0, -10.0, 0.1);
        horizontal.setValue (-16.0, juce::dontSendNotification);
        addAndMakeVisible (horizontal);

        for (auto* knob : { &volume, &pan })
        {
            knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // In radians these angles are 7π/6 and 17π/6, that is 210° and 510° measured clockwise
            // from the top. The knob therefore sweeps 300° over the top and leaves a 60° gap at
            // the bottom.
            knob->setRotaryParameters (3.6651917f, 8.901179f, true);
            addAndMakeVisible (knob);
        }
        // The volume covers -60 to 0, with -12 set. The pan covers -50 to 50, with 20 set and
        // flagged "bipolar".
        volume.setRange (-60.0, 0.0);
        volume.setValue (-12.0, juce::dontSendNotification);
        pan.setRange (-50.0, 50.0);
        pan.setValue (20.0, juce::dontSendNotification);
        pan.getProperties().set ("bipolar", true);

        // Clocks: no recording, position, time left, playing.
        for (int i = 0; i < 4; ++i)
            addAndMakeVisible (clocks.add (new ui::TimeDisplay()));
        // Clock 0 is never set, which gives the no-recording state. Clocks 1 and 2 get identical
        // times, so they differ only by the time-left mode.
        clocks[1]->setTime (6543, 360000, false);
        clocks[2]->setShowTimeLeft (true);
        clocks[2]->setTime (6543, 360000, false);
        clocks[3]->setTime (360000 + 754, 400000, true);

        nameLabel.setText ("interview-take-3.wav", juce::dontSendNotification);
        nameLabel.setFont (juce::Font (17.0f, juce::Font::bold));
        nameLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
        addAndMakeVisible (nameLabel);

        // Dock tabs: the fixed Tools tab, a tool in front, a tool behind, a flat one.
        for (const auto& [text, closable] : { std::pair { "Tools", false }, { "Loudness", true }, { "Hum", true }, { "Bleed", true } })
            addAndMakeVisible (tabs.add (new ui::DockTab (text, closable)));
        // Tab 3 is never given a state, so it keeps its default.
        tabs[0]->setTabState (true, false);
        tabs[1]->setTabState (true, true);
        tabs[2]->setTabState (true, false);

        // The tools list in its scrolling background.
        addAndMakeVisible (toolList);
        // Each row holds its name, its button text, the text colour that shows its status, whether
        // it is toggled open and whether hover is forced.
        const struct
        {
            const char* name;
            const char* text;
            juce::uint32 status;
            bool open;
            bool hovered;
        } rows[] = {
            { "Pauses", "Pauses: 41 cut, 12.3 s shorter", palette::text, true, false },
            { "Voice", "Voice: Tenor? (Auto)", palette::text, false, true },
            { "Loudness", "Loudness...", palette::text, false, false },
            { "Hum", "Hum: 50 Hz found", 0xfff6b99a, false, false },
            { "Noise", "Noise: -12 dB under the voice, fixing", palette::accent, false, false },
        };
        for (const auto& r : rows)
        {
            // The rows go into the tool list's content component, not into the gallery, so they
            // sit inside its viewport. resized sizes them.
            auto* row = toolRows.add (new ui::ToolRow (r.name));
            row->setButtonText (r.text);
            row->setColour (juce::TextButton::textColourOffId, juce::Colour (r.status));
            row->setToggleState (r.open, juce::dontSendNotification);
            if (r.hovered)
                row->setState (juce::Button::buttonOver);
            toolList.getContent().addAndMakeVisible (row);
        }

        // The pauses section with its title row.
        addAndMakeVisible (pauses);
        pauses.getTitle().setFont (juce::Font (18.0f, juce::Font::bold));
        pauses.getTitle().setColour (juce::Label::textColourId, juce::Colour (palette::text));
        pauses.getSwitch().setToggleState (true, juce::dontSendNotification);
        pauses.getListenButton().setIcon ("headphones.svg", false);
        pauses.getListenButton().setOnColour (accent);
        // autoThreshold is a child of the section. onLayout therefore positions it in the
        // section's coordinates, next to the section's own header widgets.
        pauses.addAndMakeVisible (autoThreshold);
        autoThreshold.setIcon ("bot.svg", false);
        autoThreshold.setOnColour (accent);
        autoThreshold.setToggleState (true, juce::dontSendNotification);
        // The header row takes the top 40 pixels of the section after an inset of 10 pixels at the
        // sides and 4 at the top and bottom.
        pauses.onLayout = [this] (juce::Rectangle<int> r)
        {
            layoutHeaderRow (r.reduced (10, 4).removeFromTop (40), pauses.getTitle(), pauses.getSwitch(),
                             &pauses.getListenButton(), &autoThreshold);
        };

        setSize (galleryWidth, galleryHeight);
    }

    // The icons are drawn straight onto the gallery, not as child components.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (palette::background));

        // The 20 icons: outlined at rest, outlined in the hover colour, filled.
        const auto& names = ui::getIconFileNames();
        g.setFont (juce::Font (11.0f));
        // The icons run ten to a row. For example, i = 13 gives x = 10 + 3 × 96 = 298 and y = 10 +
        // 58 = 68. The variants sit at x, x + 30 and x + 60, and only the accent variant (v = 2)
        // is filled. An icon that fails to load is skipped. The name loses its extension and is
        // clipped to 92 pixels.
        for (int i = 0; i < names.size(); ++i)
        {
            const int x = 10 + (i % 10) * iconCell, y = 10 + (i / 10) * iconRowHeight;
            const juce::Colour colours[] = { juce::Colour (palette::secondary), juce::Colour (palette::text), juce::Colour (palette::accent) };
            for (int v = 0; v < 3; ++v)
                if (auto icon = ui::loadIcon (names[i], colours[v], v == 2))
                    icon->draw (g, 1.0f, juce::AffineTransform::translation ((float) (x + v * 30), (float) y));
            g.setColour (juce::Colour (palette::dimText));
            g.drawText (names[i].upToLastOccurrenceOf (".", false, false), x, y + 28, iconCell - 4, 14,
                        juce::Justification::centredLeft, true);
        }
    }

    void resized() override
    {
        // The rows are laid out from top to bottom, and y grows after each row. The first row
        // starts at 2 × 58 + 20 = 136.
        int y = 2 * iconRowHeight + 20;
        int x = 10;
        // The six icon buttons sit 40 pixels apart, which leaves x at 250. The text buttons go at
        // 260 and 380. x then jumps to 510, and the five switches follow 44 pixels apart, ending
        // at 724.
        for (auto* b : iconButtons)
        {
            b->setBounds (x, y, 34, 30);
            x += 40;
        }
        textIconButtons[0]->setBounds (x + 10, y, 110, 30);
        textIconButtons[1]->setBounds (x + 130, y, 110, 30);
        x += 260;
        for (auto* s : switches)
        {
            s->setBounds (x, y, 38, 30);
            x += 44;
        }

        // Row two starts at y = 180. The joined buttons sit at 10, 100 and 190, which leaves x at
        // 280. The accent and disabled buttons sit at 300 and 400. The combos start at 510, and
        // the last one ends exactly at 1000, the gallery's right edge.
        y += 44;
        x = 10;
        for (int i = 0; i < 3; ++i)
        {
            textButtons[i]->setBounds (x, y, 90, 28);
            x += 90;
        }
        textButtons[3]->setBounds (x + 20, y, 90, 28);
        textButtons[4]->setBounds (x + 120, y, 90, 28);
        x += 230;
        combos[0]->setBounds (x, y, 180, 28);
        combos[1]->setBounds (x + 190, y, 150, 24);
        combos[2]->setBounds (x + 350, y, 140, 24);

        // Row three starts at y = 224. The wrapped label is 44 pixels high, and the step of 56 to
        // the next row leaves room for it.
        y += 44;
        label.setBounds (10, y, 120, 24);
        smallLabel.setBounds (140, y, 120, 24);
        wrapLabel.setBounds (270, y, 220, 44);
        volume.setBounds (520, y, 40, 40);
        pan.setBounds (570, y, 40, 40);
        horizontal.setBounds (630, y + 8, 300, 28);

        // Each pair is a name label and a slider, offset by 470: the labels sit at 10 and 480, the
        // sliders at 200 and 670.
        y += 56;
        for (int i = 0; i < 2; ++i)
        {
            barSliders[i]->getNameLabel().setBounds (10 + i * 470, y, 180, 28);
            barSliders[i]->setBounds (200 + i * 470, y, 260, 28);
        }

        // The clocks sit 122 pixels apart at 10, 132, 254 and 376. The name label follows at 508.
        y += 44;
        x = 10;
        for (auto* c : clocks)
        {
            c->setBounds (x, y, 112, 32);
            x += 122;
        }
        nameLabel.setBounds (x + 10, y, 240, 32);

        y += 48;
        x = 10;
        // Each tab takes its preferred width, with a 2-pixel gap after it.
        for (auto* t : tabs)
        {
            t->setBounds (x, y, t->getPreferredWidth(), 30);
            x += t->getPreferredWidth() + 2;
        }

        y += 44;
        // At y = 416 the list is 760 - 416 - 10 = 334 pixels high. The viewport inside it is inset
        // 1 pixel at the sides and 8 at the top and bottom.
        toolList.setBounds (10, y, 470, galleryHeight - y - 10);
        toolList.getViewport().setBounds (1, 8, toolList.getWidth() - 2, toolList.getHeight() - 16);
        const int rowHeight = 40;
        // The content width leaves out the scroll bar's thickness so the rows never run under the
        // bar. Its height is one 40-pixel row per tool row.
        toolList.getContent().setSize (toolList.getViewport().getWidth() - toolList.getViewport().getScrollBarThickness(),
                                       toolRows.size() * rowHeight);
        for (int i = 0; i < toolRows.size(); ++i)
            toolRows[i]->setBounds (0, i * rowHeight, toolList.getContent().getWidth(), rowHeight);

        // The section's right edge lands at 990, matching the 10-pixel margin of the tool list on
        // the left.
        pauses.setBounds (500, y, 490, 120);
    }

private:
    // The arrays own the repeated widgets. Single widgets are plain members.
    juce::OwnedArray<ui::IconButton> iconButtons, textIconButtons;
    juce::OwnedArray<ui::PowerSwitch> switches;
    juce::OwnedArray<juce::TextButton> textButtons;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::Label label, smallLabel, wrapLabel;
    juce::OwnedArray<ui::BarSlider> barSliders;
    juce::Slider horizontal, volume, pan;
    juce::OwnedArray<ui::TimeDisplay> clocks;
    ui::NameLabel nameLabel;
    juce::OwnedArray<ui::DockTab> tabs;
    ui::DevicesBack toolList;
    juce::OwnedArray<ui::ToolRow> toolRows;
    ui::PauseSection pauses;
    ui::IconButton autoThreshold;
};
} // namespace

TEST (WidgetScreenshot, WritesAPictureOfEveryWidget)
{
    vellora::test::ScopedLook scoped;
    juce::Desktop::setMousePosition ({ 1919, 1079 }); // keep the pointer off the window

    Gallery gallery;
    vellora::test::DesktopHarness window (gallery, { 20, 20 });
    vellora::test::pumpMessages (200);

    // The snapshot renders the gallery and its children at the gallery's own size. The pixel at
    // (998, 2) lies right of everything in the icon rows, so it must show the filled background.
    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds());
    ASSERT_EQ (image.getWidth(), galleryWidth);
    ASSERT_EQ (image.getHeight(), galleryHeight);
    EXPECT_EQ (image.getPixelAt (galleryWidth - 2, 2).getARGB(), palette::background);

    // A file larger than 10000 bytes serves as a rough check that the picture holds the drawn
    // widgets.
    const auto file = vellora::test::writeScreenshot (image, "widgets.png");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_GT (file.getSize(), 10000);
    std::cout << "widgets picture: " << file.getFullPathName() << std::endl;
}
