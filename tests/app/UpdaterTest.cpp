// The update checker's checks of what a server says, as tables: version and
// digest texts, version numbers, the manifest, and where a download goes.

#include "app/Updater.h"

#include <gtest/gtest.h>

namespace
{
const juce::String host = "updates.example.invalid";
const juce::String digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

juce::String manifest (const juce::String& version, const juce::String& url, const juce::String& sha256)
{
    return "{\"version\": \"" + version + "\", \"notes\": \"Faster.\", \"windows\": {\"url\": \"" + url
           + "\", \"sha256\": \"" + sha256 + "\"}}";
}

/** A good manifest with one more key holding `depth` nested arrays: the text nests depth + 1 deep. */
juce::String nestedManifest (const juce::String& url, int depth)
{
    return manifest ("0.1", url, digest).dropLastCharacters (1) + ", \"more\": " + juce::String::repeatedString ("[", depth)
           + juce::String::repeatedString ("]", depth) + "}";
}
} // namespace

TEST (Updater, VersionAndDigestTexts)
{
    const std::pair<const char*, bool> versions[] = {
        { "0.083", true }, { "1.2.3", true }, { "123456789012", true }, { "1234567890123", false },
        { "", false }, { "0.1a", false }, { "v0.1", false }, { " 0.1", false }, { "-1", false },
    };
    for (const auto& [text, valid] : versions)
        EXPECT_EQ (Updater::isValidVersion (text), valid) << text;

    const std::pair<juce::String, bool> digests[] = {
        { digest, true }, { digest.toUpperCase(), true }, { digest.dropLastCharacters (1), false },
        { digest + "0", false }, { digest.replaceCharacter ('f', 'g'), false }, { "", false },
    };
    for (const auto& [text, valid] : digests)
        EXPECT_EQ (Updater::isValidSha256 (text), valid) << text;
}

TEST (Updater, VersionNumbersCompareAsDecimals)
{
    const std::pair<const char*, double> cases[] = {
        { "0.083", 0.083 }, { "1.2.3", 1.2 }, { " 2.5 ", 2.5 }, { "0.10", 0.1 }, { "0.9", 0.9 }, { "", 0.0 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_DOUBLE_EQ (Updater::versionNumber (text), number) << text;

    // As intended: "0.10" is an older version than "0.9", and 0.1 is newer than 0.083.
    EXPECT_LT (Updater::versionNumber ("0.10"), Updater::versionNumber ("0.9"));
    EXPECT_GT (Updater::versionNumber ("0.1"), Updater::versionNumber ("0.083"));
}

TEST (Updater, AManifestOffersAnUpdateOnlyWhenEverythingIsValid)
{
    const auto good = "https://" + host + "/vellora/Vellora v0.1.exe";
    const auto withMore = [] (const juce::String& url, const juce::String& value)
    {
        return manifest ("0.1", url, digest).dropLastCharacters (1) + ", \"more\": " + value + "}";
    };
    const struct
    {
        juce::String text;
        bool offered;
    } cases[] = {
        { manifest ("0.1", good, digest), true },
        { manifest ("0.1", good, digest.toUpperCase()), true },
        { manifest ("0.1", "https://" + host + ".evil.example/x.exe", digest), false }, // another host that starts alike
        { manifest ("0.1", "https://other.example/x.exe", digest), false },
        { manifest ("0.1", "http://" + host + "/x.exe", digest), false },
        { manifest ("0.1", "HTTPS://" + host + "/x.exe", digest), false },
        { manifest ("1234567890123", good, digest), false },
        { manifest ("0.1b", good, digest), false },
        { manifest ("", good, digest), false },
        { manifest ("0.1", good, digest.dropLastCharacters (2)), false },
        { "{\"version\": \"0.1\"}", false },                        // no "windows"
        { "<html>not json</html>", false },
        { "", false },
        { "[1, 2, 3]", false },
        // Nesting: 8 levels are read, 9 are refused before any parsing, and
        // brackets inside a string (after an escaped quote too) don't count.
        { nestedManifest (good, 7), true },
        { nestedManifest (good, 8), false },
        { juce::String::repeatedString ("[", 65536), false },
        { manifest ("0.1", good, digest).dropLastCharacters (1) + ", \"more\": \"\\\"" + juce::String::repeatedString ("[{", 50)
              + "\"}",
          true },
        // Numbers: the parser adds a whole number's digits up in 64 bits (at
        // most 9223372036854775807, 19 digits) and an exponent's in 32 bits
        // (at most 2147483647, 10 digits). Digits inside strings don't count.
        { withMore (good, "999999999999999999"), true },
        { withMore (good, "-9999999999999999999"), false },
        { withMore (good, "[1, 12345678901234567890123]"), false },
        { withMore (good, "1.5e999999999"), true },
        { withMore (good, "1.5E+9999999999"), false },
        { withMore (good, "2e-4294967296"), false },
        { withMore (good, "\"12345678901234567890123 e12345678901\""), true },
    };

    for (const auto& c : cases)
    {
        const auto offer = Updater::parseManifest (c.text, host);
        EXPECT_EQ (offer.has_value(), c.offered) << c.text;
        if (offer.has_value())
        {
            EXPECT_EQ (offer->version, "0.1");
            EXPECT_EQ (offer->notes, "Faster.");
            EXPECT_EQ (offer->url, good);
        }
    }
}

TEST (Updater, DownloadTargetIsTheProgramFolderWhenWritableElseDownloads)
{
    const juce::File program ("/opt/vellora"), home ("/home/ann");
    const struct
    {
        DownloadPlaces places;
        juce::String expected;
    } cases[] = {
        { { program, true, home }, "/opt/vellora/Vellora v0.1.exe" },
        { { program, false, home }, "/home/ann/Downloads/Vellora v0.1.exe" },
        { { {}, true, home }, "/home/ann/Downloads/Vellora v0.1.exe" },
        // No home folder: no target at all, never the working folder or the root.
        { { program, false, {} }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Updater::getDownloadTarget ("0.1", c.places).getFullPathName(), c.expected) << c.expected;
}

TEST (Updater, ThisProcessNeverTakesAHomeFolderFromARelativeHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    ::setenv ("HOME", "relative/home", 1);
    EXPECT_EQ (DownloadPlaces::ofThisProcess().homeFolder, juce::File());

    ::setenv ("HOME", "/home/ann", 1);
    EXPECT_EQ (DownloadPlaces::ofThisProcess().homeFolder, juce::File ("/home/ann"));

    ::setenv ("HOME", saved.toRawUTF8(), 1);
}
