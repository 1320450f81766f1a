#pragma once

#include "model/DataFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    What the About box shows: a title ("Vellora v0.083" over "by Ostrel"), the
    maker's web address as a link, and a body with what the program does,
    where it keeps its settings and sessions, and the credits.

    480 x 300 pixels when made. Message thread only. Not copyable.
*/
class AboutContent : public juce::Component
{
public:
    /** @param title     the title's two lines
        @param body      the body text
        @param linkText  the web address shown
        @param linkUrl   the page the link opens
    */
    AboutContent (const juce::String& title, const juce::String& body, const juce::String& linkText,
                  const juce::URL& linkUrl);

    /** The About box of this program: its version, the data folder of the given places and the build's web address. */
    static std::unique_ptr<AboutContent> forProgram (const juce::String& version, const DataFolderPlaces& places);

    /** "Vellora v" + version + a line break + "by Ostrel". */
    static juce::String titleText (const juce::String& version);

    /** What the program does, the data folder line for the places, the credits and the trademark note. */
    static juce::String bodyText (const DataFolderPlaces& places);

    /** Where the three parts go in a content of the given size. */
    struct Layout
    {
        juce::Rectangle<int> title, link, body;
    };

    /** The layout for a size and the link text's width in its font, pixels. */
    static Layout layout (int width, int height, int linkTextWidth);

    const juce::Label& getTitle() const noexcept { return title; }
    const juce::Label& getBody() const noexcept { return body; }
    juce::HyperlinkButton& getLink() noexcept { return link; }

    void resized() override;

    static constexpr int width = 480, height = 300;
    static constexpr float titleFontSize = 17.0f, bodyFontSize = 15.0f, linkFontSize = 17.0f;

private:
    juce::Label title, body;
    juce::HyperlinkButton link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutContent)
};
