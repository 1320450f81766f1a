#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The clock's text for a time: "m:ss.hh" below one hour, "h:mm:ss.hh" from one
    hour on (minutes are not padded below one hour; hundredths always two digits).

    @param hundredths  the time in hundredths of a second; negative counts as 0
*/
juce::String formatPlayheadTime (juce::int64 hundredths);

namespace vellora::ui
{
//==============================================================================
/**
    The clock of the transport row: where the playhead is, or the time left from
    it to the end, in large minutes and seconds followed by small hundredths.

    Every character sits in a cell of fixed width, so the digits do not jitter
    while the clock runs. A click (not a drag) switches between the two modes,
    once a recording is open. The owner writes the time through setTime() from
    its timer. Message thread only.
*/
class TimeDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    TimeDisplay();
    ~TimeDisplay() override;

    /** Called after a click switched the mode, with true when the clock now shows
        the time left. Unset: nothing is called.
    */
    std::function<void (bool showTimeLeft)> onModeChanged;

    /** Sets what the clock shows and repaints it when anything changed.

        @param positionHundredths  the playhead, in hundredths of a second
        @param lengthHundredths    the recording's length in hundredths of a
                                   second; negative while no recording is open
        @param isPlaying           true while playback runs (the digits light up)
        @returns true when something changed
    */
    bool setTime (juce::int64 positionHundredths, juce::int64 lengthHundredths, bool isPlaying);

    /** The playhead in hundredths of a second [-1]. */
    juce::int64 getPosition() const noexcept { return position; }
    /** The length in hundredths of a second; negative while no recording is open [-2]. */
    juce::int64 getLength() const noexcept { return length; }
    /** True while playback runs. */
    bool isPlaying() const noexcept { return playing; }

    /** Shows the time left (true) or the playhead position (false), sets the
        matching tooltip and repaints. Calls no callback.
    */
    void setShowTimeLeft (bool shouldShowTimeLeft);

    /** True while the clock shows the time left. */
    bool getShowTimeLeft() const noexcept { return showTimeLeft; }

    /** The two texts the clock draws: the large minutes and seconds, and the small
        "." with the hundredths ("-:--" and ".--" while no recording is open).
    */
    struct Parts
    {
        juce::String large; /**< e.g. "1:05" or, for the time left, "-0:42". */
        juce::String small; /**< e.g. ".37". */
    };

    /** The texts for the current time and mode. */
    Parts getParts() const;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::int64 position = -1;
    juce::int64 length = -2;
    bool playing = false;
    bool showTimeLeft = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeDisplay)
};
} // namespace vellora::ui
