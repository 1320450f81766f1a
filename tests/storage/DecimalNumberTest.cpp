// Decimal numbers read from outside text: the forms the framework's own
// reader (String::getDoubleValue()) takes, read to the same values, checked
// against that reader itself wherever it has no undefined behaviour; and
// the exponents that overflow it, read to what the number written is.

#include "storage/DecimalNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace
{
/** The framework's reading of a whole text as a number, as the settings
    file read it before: white space around it, nothing else after it.
*/
std::optional<double> frameworkWhole (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto position = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (position);
    if (trimmed.isEmpty() || ! position.isEmpty())
        return std::nullopt;
    return value;
}

/** The same number, NaN being the same as NaN. */
bool same (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

/** Expects our readings of `text` to be the framework's. */
void expectAsTheFrameworkReads (const juce::String& text)
{
    const auto theirs = text.getDoubleValue();
    const auto ours = readLeadingDecimal (text);
    EXPECT_TRUE (same (ours, theirs)) << "\"" << text << "\": " << ours << " against " << theirs;

    const auto theirsWhole = frameworkWhole (text);
    const auto oursWhole = readWholeDecimal (text);
    ASSERT_EQ (oursWhole.has_value(), theirsWhole.has_value()) << "\"" << text << "\"";
    if (oursWhole.has_value())
    {
        EXPECT_TRUE (same (*oursWhole, *theirsWhole)) << "\"" << text << "\"";
    }
}
} // namespace

TEST (DecimalNumber, ReadsEveryFormTheFrameworksReaderTakesAsItDoes)
{
    const char* const texts[] = {
        // Signs, points and white space.
        "5", "-5", "+5", " \t\n 12.5 ", ".5", "5.", "-.5", "+.5e1", "00012", "-0.000", "1,5", "1 2",
        // Not numbers, or numbers followed by something else.
        "", "   ", ".", "-", "+", "+-1", "--1", "- 1", "e5", ".e5", "abc", "12abc", "1.2.3", "0x1A", "true",
        // Exponents, with and without their digits.
        "1e5", "1E+05", "1e-5", "2.5e0003", "1e", "1e+", "1e-x", "1ex", "1.e5", "0e99",
        // NaN and infinity in any letter case, and what only starts like them.
        "nan", "NaN", "-nan", "nanx", "inf", "-Inf", "+INF", "infinity", "in", "n", "i5",
        // The ends of the double range.
        "1.7976931348623157e308", "-1.7976931348623157e308", "1e308", "1e309", "-1e999", "2.2250738585072014e-308",
    };

    for (const auto* text : texts)
        expectAsTheFrameworkReads (text);
}

TEST (DecimalNumber, RandomTextsReadAsTheFrameworksReaderReadsThem)
{
    // Short texts of the characters a number is made of: an exponent of at
    // most eight digits, which the framework's reader adds up safely. Where
    // the two differ, ours reads the number written: below 1e-307 the
    // framework's reader gives 0 where the nearest double is a tiny one
    // (both count as the same here), and it takes 0 with an exponent past
    // 309 ("0e999") for infinity.
    static const char alphabet[] = "0123456789..--++eE nai";
    std::mt19937 random (4115);
    int numbers = 0;

    for (int i = 0; i < 20000; ++i)
    {
        std::string text;
        for (int n = std::uniform_int_distribution<int> (0, 10) (random); --n >= 0;)
            text += alphabet[std::uniform_int_distribution<size_t> (0, sizeof (alphabet) - 2) (random)];

        const juce::String value (text);
        const auto theirs = value.getDoubleValue(), ours = readLeadingDecimal (value);
        const auto tiny = [] (double x) { return std::abs (x) < 1e-300; };

        if ((tiny (theirs) && tiny (ours)) || (ours == 0.0 && std::isinf (theirs)))
            continue;

        SCOPED_TRACE (text);
        expectAsTheFrameworkReads (value);
        numbers += readWholeDecimal (value).has_value() ? 1 : 0;
    }

    EXPECT_GT (numbers, 1000) << "enough of them are whole numbers";
}

TEST (DecimalNumber, ExponentsOfAnyLengthReadAsTheNumberWritten)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const std::string zeros (400, '0');
    const std::string nines (5000, '9'), manyZeros (5000, '0');

    struct Case
    {
        std::string text;
        double value;
    };

    const Case cases[] = {
        // Exponents whose digits overflow an int, or any 64-bit integer.
        { "1e3086854775", inf },
        { "-9223372031e3086854775", -inf },
        { "8709999999999999999999e9999999999999" + nines, inf },
        { "1e+99999999999999999999999999", inf },
        { "1e-99999999999999999999999999", 0.0 },
        { "-1e-3086854775", -0.0 },
        { "0e99999999999999999999", 0.0 },
        { "-0e999", -0.0 },
        // In and past the ends of the range, by the place of the first
        // digit and the exponent together.
        { "1e-400", 0.0 },
        { "0." + zeros + "1e401", 1.0 },
        { "1" + zeros + "e-400", 1.0 },
        { "1" + zeros + "e-100", 1e300 },
        { "0." + zeros + "1e701", 1e300 },
        { "1" + zeros, inf },
        { "1" + zeros + "e-10", inf },
        { "0." + zeros + "1", 0.0 },
        { "0." + zeros + "1e10", 0.0 },
        { "1" + manyZeros + "e-3086854775", 0.0 },
        { "0." + manyZeros + "1e3086854775", inf },
        // An exponent written with many leading zeros.
        { "1e" + zeros + "5", 1e5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 60));
        const juce::String text (c.text);
        const auto value = readLeadingDecimal (text);
        EXPECT_EQ (value, c.value);
        EXPECT_EQ (std::signbit (value), std::signbit (c.value));
        EXPECT_EQ (readWholeDecimal (text + " "), c.value);
        EXPECT_EQ (readLeadingDecimal (text + "x"), c.value);
    }
}
