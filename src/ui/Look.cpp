#include "ui/Look.h"

namespace vellora::ui
{
Look::Look()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::black);
}
} // namespace vellora::ui
