#pragma once

// Helpers of the widget tests: the program's look as the default look, painting
// into images and reading their pixels, and a real on-screen window that mouse
// events are sent to through the window system's peer, so hover, press and drag
// go through the framework exactly as a user's would.

#include "support/MessagePump.h"
#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace vellora::test
{
/** Makes a fresh program look the default look for the object's lifetime. */
class ScopedLook
{
public:
    ScopedLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ScopedLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    vellora::ui::Look look;
};

/** An image of the component alone, painted on a transparent background. */
inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

/** A blank transparent image with a graphics context, for calling drawing functions directly. */
struct Canvas
{
    Canvas (int w, int h) : image (juce::Image::ARGB, w, h, true), g (image) {}

    juce::Image image;
    juce::Graphics g;
};

/** A colour as eight hex digits, for readable failure messages. */
inline juce::String hex (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8);
}

/** A mouse-up event on a component, after a press that was or was not a drag. */
inline juce::MouseEvent mouseUpEvent (juce::Component& c, bool dragged)
{
    const juce::Point<float> p (10.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, dragged ? p - juce::Point<float> (30.0f, 0.0f) : p, now, 1, dragged };
}

/** A mouse event at a point of a component, for calling its mouse callbacks directly.

    @param mods     the buttons and keys held
    @param clicks   1 for a single click, 2 for a double-click
    @param downAt   where the button went down (defaults to the point itself)
*/
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                      int clicks = 1, std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downAt.value_or (p);
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, down, now, clicks, down != p };
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** True when a pixel is opaque and each channel within a little of a colour (edges of thin lines). */
inline bool isNear (juce::Colour pixel, juce::uint32 argb, int tolerance = 3)
{
    const juce::Colour c (argb);
    return std::abs ((int) pixel.getAlpha() - (int) c.getAlpha()) <= tolerance
        && std::abs ((int) pixel.getRed() - (int) c.getRed()) <= tolerance
        && std::abs ((int) pixel.getGreen() - (int) c.getGreen()) <= tolerance
        && std::abs ((int) pixel.getBlue() - (int) c.getBlue()) <= tolerance;
}

/** Number of pixels of exactly this colour. */
inline int countColour (const juce::Image& image, juce::uint32 argb)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;
    return n;
}

/** The bounds of all pixels whose alpha is above a limit. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::uint8 minAlpha = 0,
                                       juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();
    int left = within.getRight(), top = within.getBottom(), right = within.getX() - 1, bottom = within.getY() - 1;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > minAlpha)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < left)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

/** Sum of the alpha of one row of pixels, in whole pixels (255 = 1). */
inline float rowCoverage (const juce::Image& image, int y)
{
    float sum = 0.0f;
    for (int x = 0; x < image.getWidth(); ++x)
        sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

/** Writes a picture for a person to look at into the build tree's
    tests/ui-screenshots folder, replacing an older one.

    @returns the file written, or a file that does not exist when writing failed
*/
inline juce::File writeScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::File (VELLORA_BINARY_DIR).getChildFile ("tests/ui-screenshots");
    const auto file = folder.getChildFile (fileName);
    if (! folder.createDirectory() || (file.exists() && ! file.deleteFile()))
        return {};
    bool written = false;
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        written = out.openedOk() && png.writeImageToStream (image, out);
    }
    if (! written)
        file.deleteFile();
    return file;
}

/** Pumps the message loop for a while, so posted messages and window events are handled. */
inline void pumpMessages (int milliseconds = 50)
{
    pumpFor (milliseconds);
}

/** The top-level window of a type with a title; null when there is none. */
template <typename WindowType>
WindowType* findWindow (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)); w != nullptr && w->getName() == title)
            return w;
    return nullptr;
}

/** The first component of a type below (or at) a component; null when there is none. */
template <typename Type>
Type* findChild (juce::Component& root)
{
    if (auto* found = dynamic_cast<Type*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;
    return nullptr;
}

//==============================================================================
/** A real top-level window on the display that holds one component, with mouse
    events sent through the window's peer.
*/
class DesktopHarness
{
public:
    explicit DesktopHarness (juce::Component& content, juce::Point<int> screenPosition = { 200, 200 })
    {
        holder.setOpaque (true);
        holder.setBounds (screenPosition.x, screenPosition.y, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
        content.setTopLeftPosition (0, 0);
        holder.addAndMakeVisible (content);
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
        pumpMessages (150);
    }

    ~DesktopHarness()
    {
        // Leave no button held and no hover behind for the next test.
        send (holder.getLocalBounds().getBottomRight().toFloat() + juce::Point<float> (40.0f, 40.0f), {});
        holder.removeFromDesktop();
        holder.removeAllChildren();
        pumpMessages (20);
    }

    /** The window's top-left corner on screen. */
    juce::Point<int> getScreenPosition() const { return holder.getScreenPosition(); }

    /** Moves the window so that its top-left corner is at a point of the screen. */
    void moveTo (juce::Point<int> screenPosition) { holder.setTopLeftPosition (screenPosition); }

    /** Moves the mouse (no button) to a point in the content's coordinates. */
    void move (juce::Point<float> p) { send (p, {}); }
    /** Presses the left button at a point. */
    void press (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    /** Drags with the left button held to a point. */
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    /** Releases the left button at a point. */
    void release (juce::Point<float> p) { send (p, {}); }

    /** Moves to a point, presses and releases there. */
    void click (juce::Point<float> p)
    {
        move (p);
        press (p);
        release (p);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        if (auto* peer = holder.getPeer())
        {
            // Hover is judged from the live pointer, so the real pointer goes there too.
            juce::Desktop::setMousePosition ((holder.getScreenPosition().toFloat() + p).roundToInt());
            time += 20;
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (mods.getRawFlags());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }
    }

    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    Holder holder;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace vellora::test
