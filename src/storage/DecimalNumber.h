#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/*  Decimal numbers in text from outside (session documents, the settings
    file, a knob's typed text), read in the forms the framework's own reader
    (String::getDoubleValue()) takes, and in any of them without undefined
    behaviour: that reader adds up an exponent's digits in an int, so a text
    such as "1e3086854775" overflows it.

    The forms: white space first (as the framework counts it), an optional
    '-' or '+', then digits with at most one '.' among them, before or after
    them (".5", "5.", "-.5"), and at least one digit; then, optionally, 'e'
    or 'E', an optional sign and at least one digit (without a digit the 'e'
    is not part of the number). After a sign, "nan" and "inf" in any letter
    case read as NaN and infinity. Exponents of any length are read.

    The value is the double nearest to the number written; past the largest
    double it is infinity, below the smallest one it is 0, each with the
    number's sign. (The framework's reader strays from that in two corners:
    it reads numbers below 1e-307 as 0, and 0 with an exponent past 309,
    "0e999", as infinity.)
*/

/** The decimal number at the start of `text` (after white space), whatever
    follows it, as String::getDoubleValue() reads one: 0 when the text
    doesn't start with one ("abc", "", "-"), NaN for "nan", infinity for
    "inf" and for numbers past the largest double ("1e999").
*/
double readLeadingDecimal (const juce::String& text);

/** The decimal number that `text` is, white space before and after it
    aside: nothing when the text holds anything else or nothing ("12abc",
    "1.5.2", "", "1e"); NaN and infinity as readLeadingDecimal() gives them.
*/
std::optional<double> readWholeDecimal (const juce::String& text);
