// Paths kept as settings values: the recent list and the last folder read
// back byte for byte, and bytes kept beside a text that an earlier version
// changed are taken only where the text is still their stand-in.

#include "storage/PathValue.h"

#include "storage/PlainXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String bytes (const std::string& b)
{
    return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size()));
}

std::vector<std::string> bytesOf (const juce::StringArray& paths)
{
    std::vector<std::string> all;
    for (const auto& p : paths)
        all.push_back (p.toStdString());
    return all;
}

const std::string cafeLatin1 = "/m/caf\xe9.wav", voilaLatin1 = "/m/voil\xe0 2.wav", talk = "/m/talk.wav",
                  cafeUtf8 = "/m/caf\xc3\xa9.wav";
const std::string cafeStandIn = "/m/caf\xef\xbf\xbd.wav", twoLines = "/m/two\nlines.wav";
const std::string takeControl = "/m/take\x01.wav", cafeControl = "/m/caf\xe9\x01.wav", cafeGraveControl = "/m/caf\xe8\x01.wav";
const std::string replaced = "\xef\xbf\xbd";
} // namespace

TEST (PathValue, AListKeepsEveryPathAndTakesBytesOnlyWhereTheListStillHoldsTheirLine)
{
    // Beside the Latin-1 names: a name that holds U+FFFD itself, the
    // Latin-1 name's stand-in, before it; and a name with a line break,
    // where the list's lines end.
    juce::PropertySet settings;
    const std::vector<std::string> paths { cafeStandIn, cafeLatin1, talk, voilaLatin1, twoLines, cafeUtf8, takeControl, cafeControl };
    juce::StringArray list;
    for (const auto& p : paths)
        list.add (bytes (p));

    ASSERT_EQ (writePathListValue (settings, "recent", "recentBytes", list), 0);
    EXPECT_EQ (bytesOf (readPathListValue (settings, "recent", "recentBytes")), paths);
    EXPECT_EQ (settings.getValue ("recentBytes"),
               "/m/caf%EF%BF%BD.wav\n/m/caf%E9.wav\n/m/voil%E0 2.wav\n/m/two%0Alines.wav\n/m/take%01.wav\n/m/caf%E9%01.wav");
    EXPECT_TRUE (isXmlText (settings.getValue ("recent"))) << "no control character in the list itself";

    // An earlier version, which knows only the list, opened another file and
    // dropped the lines whose files it couldn't find.
    settings.setValue ("recent", bytes ("/m/new.wav\n" + cafeStandIn + "\n" + cafeStandIn + "\n" + talk + "\n" + cafeUtf8));
    EXPECT_EQ (bytesOf (readPathListValue (settings, "recent", "recentBytes")),
               (std::vector<std::string> { "/m/new.wav", cafeStandIn, cafeLatin1, talk, cafeUtf8 }));

    // An earlier version kept a control character in a line as it is, and
    // showed only bytes that aren't UTF-8 as U+FFFD: its lines take their
    // bytes as this version's do, each bytes taken once, whichever line
    // takes them.
    settings.setValue ("recent", bytes ("/m/caf" + replaced + "\x01.wav\n" + takeControl + "\n/m/caf" + replaced + replaced + ".wav"));
    settings.setValue ("recentBytes", "/m/caf%E9%01.wav\n/m/caf%E8%01.wav");
    EXPECT_EQ (bytesOf (readPathListValue (settings, "recent", "recentBytes")),
               (std::vector<std::string> { cafeControl, takeControl, cafeGraveControl }));

    // A list of plain UTF-8 paths is kept as it always was, with no second key.
    ASSERT_EQ (writePathListValue (settings, "recent", "recentBytes", { bytes (talk), bytes (cafeUtf8) }), 0);
    EXPECT_EQ (settings.getValue ("recent").toStdString(), talk + "\n" + cafeUtf8);
    EXPECT_FALSE (settings.containsKey ("recentBytes"));
}

TEST (PathValue, APathComesBackByteForByteUnlessAnEarlierVersionReplacedItsText)
{
    juce::PropertySet settings;
    const auto folder = "/m/Caf\xe9";

    ASSERT_TRUE (writePathValue (settings, "folder", "folderBytes", bytes (folder)));
    EXPECT_EQ (readPathValue (settings, "folder", "folderBytes").toStdString(), folder);

    settings.setValue ("folder", "/m/Other"); // by an earlier version, which kept the bytes
    EXPECT_EQ (readPathValue (settings, "folder", "folderBytes").toStdString(), "/m/Other");

    // An earlier version's stand-in kept a control character as it is.
    settings.setValue ("folder", bytes ("/m/Caf" + replaced + "\x01"));
    settings.setValue ("folderBytes", "/m/Caf%E9%01");
    EXPECT_EQ (readPathValue (settings, "folder", "folderBytes").toStdString(), "/m/Caf\xe9\x01");

    ASSERT_TRUE (writePathValue (settings, "folder", "folderBytes", bytes (cafeUtf8)));
    EXPECT_EQ (settings.getValue ("folder").toStdString(), cafeUtf8);
    EXPECT_FALSE (settings.containsKey ("folderBytes"));
}
