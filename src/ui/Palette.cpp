/*
 * Lightens a colour by shrinking each channel's distance to white to 1 / (1 + k).
 */
#include "ui/Palette.h"

namespace vellora::ui::palette
{
juce::Colour brighterBy (juce::Colour colour, float k) noexcept
{
    // A negative k counts as 0. With k = 1, channel 100 becomes 255 - 0.5 x 155 = 177.5, truncated
    // to 177.
    const float towardsWhite = 1.0f / (1.0f + juce::jmax (0.0f, k));
    const auto lift = [towardsWhite] (juce::uint8 c)
    {
        return (juce::uint8) (255.0f - towardsWhite * (float) (255 - c));
    };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}
} // namespace vellora::ui::palette
