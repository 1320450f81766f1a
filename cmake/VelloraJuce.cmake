# The JUCE modules are compiled once, into one static library that every
# target of the project links. The modules are linked privately, so their
# sources are compiled here only; their include paths and definitions are
# passed on to whoever links vellora_juce. The fuzz build takes only the
# modules that the library without a window uses (files, audio formats,
# settings).

add_library(vellora_juce STATIC)

if(VELLORA_FUZZ)
    set(VELLORA_WINDOW_MODULES)
    set(VELLORA_DEVICE_MODULES)
    set(VELLORA_WINDOW_DEPS)
else()
    set(VELLORA_WINDOW_MODULES juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra)
    set(VELLORA_DEVICE_MODULES juce::juce_audio_devices juce::juce_audio_utils juce::juce_cryptography)
    set(VELLORA_WINDOW_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_link_libraries(vellora_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        ${VELLORA_WINDOW_MODULES}
        juce::juce_audio_basics
        juce::juce_audio_formats
        ${VELLORA_DEVICE_MODULES}
    PUBLIC
        PkgConfig::VELLORA_CODECS
        PkgConfig::VELLORA_CURL
        ${VELLORA_WINDOW_DEPS})

target_compile_definitions(vellora_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        # MP3 is decoded by libmpg123 (src/render/Mpg123AudioFormat), never by the framework.
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_JACK=0
        JUCE_ALSA=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_APPLICATION_NAME_STRING="Vellora"
        JUCE_APPLICATION_VERSION_STRING="0.083"
        $<$<CONFIG:Debug>:JUCE_DEBUG=1>
        $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

target_include_directories(vellora_juce
    INTERFACE $<TARGET_PROPERTY:vellora_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vellora_juce
    INTERFACE $<TARGET_PROPERTY:vellora_juce,COMPILE_DEFINITIONS>)

# The modules' own warnings are not ours to fix.
target_compile_options(vellora_juce PRIVATE -w)

if(VELLORA_FUZZ)
    # The framework hands channel numbers past the last named channel type
    # (a file of more than 127 channels, or a wide WAV channel mask) through
    # its channel-type enum and only ever turns them back into bit numbers,
    # which is harmless but counts as an out-of-range enum value: that one
    # check is left out of the framework's code, not ours.
    target_compile_options(vellora_juce PRIVATE -fno-sanitize=enum)
endif()
