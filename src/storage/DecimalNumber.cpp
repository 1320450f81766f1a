#include "storage/DecimalNumber.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace
{
/** An exponent's digits are added up to here and no further: far past any
    exponent that still leaves a number in range, whatever its digits, so
    the sum never overflows.
*/
constexpr std::int64_t exponentCeiling = 1'000'000'000'000'000;

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** True when `p` starts with the three letters of `word` (lower case), in any case. */
bool startsWithWord (const char* p, const char* word) noexcept
{
    for (int i = 0; i < 3; ++i)
        if ((p[i] | 0x20) != word[i])
            return false;

    return true;
}

/** A number read at the start of a text, and where it ends (null when there is none). */
struct Scanned
{
    double value = 0.0;
    const char* end = nullptr;
};

/** Reads the number at `p`, which is past any white space. */
Scanned scan (const char* p)
{
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto withSign = [negative] (double v) { return negative ? -v : v; };

    if (startsWithWord (p, "nan"))
        return { std::numeric_limits<double>::quiet_NaN(), p + 3 };

    if (startsWithWord (p, "inf"))
        return { withSign (std::numeric_limits<double>::infinity()), p + 3 };

    // The digits, and where the first that isn't 0 stands against the
    // decimal point: how large the number is, before its exponent.
    const auto* digits = p;
    bool anyDigit = false, nonZero = false;
    std::int64_t magnitude = 0;

    for (; isDigit (*p); ++p)
    {
        anyDigit = true;
        nonZero = nonZero || *p != '0';
        magnitude += nonZero ? 1 : 0;
    }

    if (*p == '.')
    {
        for (++p; isDigit (*p); ++p)
        {
            anyDigit = true;
            nonZero = nonZero || *p != '0';
            magnitude -= nonZero ? 0 : 1;
        }
    }

    if (! anyDigit)
        return {};

    const auto* end = p;
    std::int64_t exponent = 0;

    if (*p == 'e' || *p == 'E')
    {
        const auto* q = p + 1;
        const bool negativeExponent = *q == '-';

        if (*q == '-' || *q == '+')
            ++q;

        if (isDigit (*q))
        {
            for (; isDigit (*q); ++q)
                if (exponent < exponentCeiling)
                    exponent = exponent * 10 + (*q - '0');

            exponent = negativeExponent ? -exponent : exponent;
            end = q;
        }
    }

    double value = 0.0;
    const auto [stop, error] = std::from_chars (digits, end, value, std::chars_format::general);

    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: which one, from where its
        // first digit stands.
        const bool tooLarge = nonZero && magnitude + exponent > 0;
        return { withSign (tooLarge ? std::numeric_limits<double>::infinity() : 0.0), end };
    }

    if (error != std::errc() || stop != end)
        return {};

    return { withSign (value), end };
}

/** The start of `text` past its white space, as the framework counts it. */
const char* pastWhiteSpace (const juce::String& text)
{
    return text.getCharPointer().findEndOfWhitespace().getAddress();
}
} // namespace

double readLeadingDecimal (const juce::String& text)
{
    return scan (pastWhiteSpace (text)).value;
}

std::optional<double> readWholeDecimal (const juce::String& text)
{
    const auto read = scan (pastWhiteSpace (text));

    if (read.end == nullptr || ! juce::CharPointer_UTF8 (read.end).findEndOfWhitespace().isEmpty())
        return std::nullopt;

    return read.value;
}
