/*
 * Builds the About box's content: a title, a link button and a body, stacked top to bottom.
 * forProgram assembles the texts from the version, the data folder places and the build settings
 * and hands them to the constructor, which styles the three children and sizes the component.
 * resized measures the link text in its font and passes that width to the static layout, which
 * needs no component and so can be computed on its own.
 */
#include "app/AboutContent.h"

#include "app/BuildSettings.h"
#include "ui/Palette.h"

namespace
{
// Heights of the title strip and the link row, the gap between link and body, and the width added
// to the link beyond its measured text, pixels.
constexpr int titleHeight = 44, linkHeight = 24, bodyGap = 14, linkPadding = 6;
constexpr juce::uint32 linkColour = 0xff8fd8ff;
// Asks the program's look to wrap the label's text over the lines that fit.
const juce::Identifier wrapProperty { "wrap" };

void setUpText (juce::Label& label, const juce::String& text, float fontSize)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontSize));
    label.setColour (juce::Label::textColourId, juce::Colour (vellora::ui::palette::text));
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({});
    // Clicks pass through the label to the content beneath it.
    label.setInterceptsMouseClicks (false, false);
    label.getProperties().set (wrapProperty, true);
}
} // namespace

AboutContent::AboutContent (const juce::String& titleText, const juce::String& bodyText, const juce::String& linkText,
                            const juce::URL& linkUrl)
    : link (linkText, linkUrl)
{
    setUpText (title, titleText, titleFontSize);
    setUpText (body, bodyText, bodyFontSize);
    addAndMakeVisible (title);
    addAndMakeVisible (body);

    link.setFont (juce::Font (linkFontSize), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (linkColour));
    // Clears the button's tooltip, so hovering over the link shows none.
    link.setTooltip ({});
    addAndMakeVisible (link);

    setSize (width, height);
}

std::unique_ptr<AboutContent> AboutContent::forProgram (const juce::String& version, const DataFolderPlaces& places)
{
    return std::make_unique<AboutContent> (titleText (version), bodyText (places), vellora::buildSettings::makerAddress,
                                           juce::URL (vellora::buildSettings::makerPage));
}

juce::String AboutContent::titleText (const juce::String& version)
{
    return "Vellora v" + version + "\nby " + "Ostrel";
}

juce::String AboutContent::bodyText (const DataFolderPlaces& places)
{
    return "Vellora edits spoken-word recordings: it finds the pauses between words, cuts or mutes them, and "
           "exports a WAV file that it reads back and checks.\n"
           + describeDataFolder (places)
           + "Made with the JUCE framework (GPL). The icons are Vellora's own.\n"
             "ASIO is a trademark and software of Steinberg Media Technologies GmbH.";
}

// With 480 x 300 and a link text 200 wide: title 0,0,480,44; link 0,44,206,24; body top 44 + 24 +
// 14 = 82, so body 0,82,480,218. In a height of 30 the title takes all 30, the link gets 0, and
// the body 0 after the clamp.
AboutContent::Layout AboutContent::layout (int w, int h, int linkTextWidth)
{
    Layout l;
    l.title = { 0, 0, w, juce::jmin (h, titleHeight) };
    const auto belowTitle = l.title.getBottom();
    l.link = { 0, belowTitle, linkTextWidth + linkPadding, juce::jmin (h - belowTitle, linkHeight) };
    const auto bodyTop = l.link.getBottom() + bodyGap;
    l.body = { 0, bodyTop, w, juce::jmax (0, h - bodyTop) };
    return l;
}

void AboutContent::resized()
{
    // The float width is rounded up, so the link's rectangle is never narrower than its text.
    const auto linkWidth = juce::roundToInt (std::ceil (juce::Font (linkFontSize).getStringWidthFloat (link.getButtonText())));
    const auto l = layout (getWidth(), getHeight(), linkWidth);
    title.setBounds (l.title);
    link.setBounds (l.link);
    body.setBounds (l.body);
}
