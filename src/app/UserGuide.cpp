#include "app/UserGuide.h"

#include "ui/Palette.h"

#include "VelloraBinaryData.h"

namespace
{
const juce::String headingMark = "# ";

juce::StringArray linesOf (const juce::String& guide)
{
    // The line feed that ends the last line starts no line of its own.
    juce::StringArray lines;
    lines.addTokens (guide.endsWith ("\n") ? guide.dropLastCharacters (1) : guide, "\n", {});
    return lines;
}
} // namespace

juce::String userGuide::text()
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("UserGuide_txt", size))
        return juce::String::fromUTF8 (data, size);
    return {};
}

std::vector<userGuide::Run> userGuide::parse (const juce::String& guide)
{
    std::vector<Run> runs;
    const auto lines = linesOf (guide);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line.startsWith (headingMark))
        {
            if (i > 0)
                runs.push_back ({ "\n", false });
            runs.push_back ({ line.substring (headingMark.length()) + "\n", true });
        }
        else
        {
            runs.push_back ({ line + "\n", false });
        }
    }

    runs.push_back ({ "\n", false });
    return runs;
}

juce::StringArray userGuide::headings (const juce::String& guide)
{
    juce::StringArray result;
    for (const auto& line : linesOf (guide))
        if (line.startsWith (headingMark))
            result.add (line.substring (headingMark.length()));
    return result;
}

std::unique_ptr<juce::TextEditor> userGuide::makeView (const juce::String& guide)
{
    namespace palette = vellora::ui::palette;

    // Sized before the text goes in: every insertion lays the text out again,
    // and at no width that is one line per character.
    auto view = std::make_unique<juce::TextEditor>();
    view->setSize (viewWidth, viewHeight);
    view->setMultiLine (true, true);
    view->setReadOnly (true);
    view->setCaretVisible (false);
    view->setScrollbarsShown (true);
    // Escape goes on to the window, which closes.
    view->setEscapeAndReturnKeysConsumed (false);
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        view->setColour (id, juce::Colour (palette::background));
    view->setIndents (leftIndent, topIndent);
    view->setBorder ({});

    // Neighbouring runs of one style go in as one piece: fewer layouts.
    const juce::Font headingFont (headingFontSize, juce::Font::bold), bodyFont (bodyFontSize);
    const auto runs = parse (guide);
    for (size_t i = 0; i < runs.size();)
    {
        const auto heading = runs[i].heading;
        juce::String piece;
        for (; i < runs.size() && runs[i].heading == heading; ++i)
            piece << runs[i].text;

        view->setFont (heading ? headingFont : bodyFont);
        view->setColour (juce::TextEditor::textColourId, juce::Colour (heading ? palette::text : palette::dimText));
        view->insertTextAtCaret (piece);
    }

    view->setCaretPosition (0);
    // Moving the caret home scrolls its line to the very top, over the top
    // indent, so the first heading would open cut; put the page at its top.
    view->scrollEditorToPositionCaret (0, topIndent);
    return view;
}
