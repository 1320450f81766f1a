#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    The fixed colours of the program's dark theme, by what they are used for.

    Every drawing of the program (the look, the waveform, the colour key and the
    panels) takes its colours from here by role, so a role keeps one value
    everywhere. Values are 32-bit ARGB; wrap one in juce::Colour to draw with it.
*/
namespace vellora::ui::palette
{
/** Windows, buttons, combo boxes, popup menus, editors, tooltips, list boxes,
    the menu bar, the waveform and overview, section backgrounds. */
inline constexpr juce::uint32 background = 0xff000000;
/** Main text of buttons, combo boxes, menus, editors and tooltips; the caret;
    slider track and thumb; loop and playhead lines. */
inline constexpr juce::uint32 text = 0xffe7e9ea;
/** Labels and toggle-button text. */
inline constexpr juce::uint32 labelText = 0xffd4d6dc;
/** Waveform, ruler, colour key and tool-row texts. */
inline constexpr juce::uint32 dimText = 0xffc5cacf;
/** Combo arrows, popup header text, focused editor outline, hovered outlines, resting icons. */
inline constexpr juce::uint32 secondary = 0xff9197a1;
/** Outlines of combo boxes, editors, tooltips, bubbles, alert windows and slider
    text boxes; the scroll-bar thumb; the disabled tick; idle loop bars. */
inline constexpr juce::uint32 outline = 0xff6e7681;
/** List-box outline, menu-bar bottom line, panel frames, disabled outlines, waveform grid lines. */
inline constexpr juce::uint32 border = 0xff22282a;
/** Toggle-button tick, the on state of switches, the clock's digits while playing. */
inline constexpr juce::uint32 accent = 0xffb1b9f9;
/** Fill of a toggled-on button whose own on colour is transparent. */
inline constexpr juce::uint32 onFill = 0xff262a4a;
/** Outline of a toggled-on button drawn with the on fill. */
inline constexpr juce::uint32 onOutline = 0xff7680d0;
/** Hovered buttons, highlighted popup items, hovered menu-bar items. */
inline constexpr juce::uint32 hoverFill = 0xff131313;
/** Pressed buttons, open menu-bar items. */
inline constexpr juce::uint32 pressedFill = 0xff1b1b1b;
/** Slider background, idle slider track, disabled knob arc. */
inline constexpr juce::uint32 track = 0xff3a4046;
/** Hovered slider track. */
inline constexpr juce::uint32 trackHover = 0xff545d63;
/** The waveform's room noise: the same grey as a hovered track. */
inline constexpr juce::uint32 roomNoise = trackHover;
/** Text-editor selection. */
inline constexpr juce::uint32 highlight = 0xff2e3438;
/** Waveform levels at or above the threshold; marks being fixed. */
inline constexpr juce::uint32 speech = 0xff3ddc6a;
/** Marks of the repair tool in front. */
inline constexpr juce::uint32 teal = 0xff3cc8d6;
/** Waveform overlay over what will be cut. */
inline constexpr juce::uint32 willBeCut = 0xb32c2858;
/** Waveform overlay over what the user chose to keep. */
inline constexpr juce::uint32 keptByYou = 0xb3a8841c;
/** Waveform overlay over what the user chose to remove. */
inline constexpr juce::uint32 removedByYou = 0xb37a1c24;
/** The threshold line. */
inline constexpr juce::uint32 threshold = 0xffc22395;
/** Bleed marks. */
inline constexpr juce::uint32 bleed = 0xff4aa3ff;
/** Sibilance marks. */
inline constexpr juce::uint32 sibilant = 0xffff9a3c;
/** Text of a tool row whose tool found marks it is not acting on. */
inline constexpr juce::uint32 marksFound = 0xfff6b99a;

/** The waveform's peak envelope, behind the levels. */
inline constexpr juce::uint32 envelope = 0xff2c3238;
/** The loudness control's gain shown behind levels at or above the threshold. */
inline constexpr juce::uint32 loudnessLayerSpeech = 0xff1d6b36;
/** The loudness control's gain shown behind levels under the threshold. */
inline constexpr juce::uint32 loudnessLayerQuiet = 0xff353c41;
/** Overview strip columns that hold speech. */
inline constexpr juce::uint32 overviewSpeech = 0xff1f5232;
/** Overview strip columns that hold only room noise. */
inline constexpr juce::uint32 overviewQuiet = 0xff2a3034;
/** Text of the gain labels over cut stretches. */
inline constexpr juce::uint32 rangeGainText = 0xff8fd8ff;
/** The dragged selection on the waveform (drawn faintly); the ink of the zoom cursors. */
inline constexpr juce::uint32 selection = 0xffffffff;

/** A colour made lighter: every colour channel c becomes 255 - (255 - c) / (1 + k),
    truncated; the alpha is kept.

    @param colour  the colour to lighten
    @param k       how much lighter, 0 or more (0 keeps the colour; 1 halves the
                   distance of each channel to white)
*/
juce::Colour brighterBy (juce::Colour colour, float k) noexcept;
} // namespace vellora::ui::palette
