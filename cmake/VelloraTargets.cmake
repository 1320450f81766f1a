# Project targets. Sources are picked up by folder, so adding a file to a
# layer needs no change here.

set(VELLORA_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# ---- Core: stored files, edit model, analysis, jobs, rendering (no window, no audio device) ----
if(VELLORA_FUZZ)
    # The fuzz targets reach only the files' readers: the stored files and the
    # edit model (sessions, projects, settings) and the opening of a recording.
    file(GLOB_RECURSE VELLORA_CORE_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/storage/*.cpp
        ${PROJECT_SOURCE_DIR}/src/model/*.cpp)
    foreach(name RecordingFormats RecordingContent Mpg123AudioFormat Mp3FrameHeader Mp3FrameWalk RecordingReader HeaderSizeCheck
                 ChunkHidingStream RecordingAsOpened RecordingTrouble)
        list(APPEND VELLORA_CORE_SOURCES ${PROJECT_SOURCE_DIR}/src/render/${name}.cpp)
    endforeach()
else()
    file(GLOB_RECURSE VELLORA_CORE_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/storage/*.cpp
        ${PROJECT_SOURCE_DIR}/src/model/*.cpp
        ${PROJECT_SOURCE_DIR}/src/analysis/*.cpp
        ${PROJECT_SOURCE_DIR}/src/jobs/*.cpp
        ${PROJECT_SOURCE_DIR}/src/render/*.cpp)
endif()
add_library(vellora_core STATIC ${VELLORA_CORE_SOURCES})
target_include_directories(vellora_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vellora_core PUBLIC vellora_juce PRIVATE PkgConfig::VELLORA_MPG123)
target_compile_options(vellora_core PRIVATE ${VELLORA_WARNINGS})
# The compressor stage's per-sample curves and the spectral stage's per-bin
# gains choose between two formulas; the compiler runs such loops in vector
# registers only when it may work out both sides (no operation here is meant
# to trap), which changes no result. The de-reverberation's loops take square
# roots of sums of squares, never of a negative number: they need not set errno.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/render/CompressorStage.cpp
                            ${PROJECT_SOURCE_DIR}/src/render/SpectralStage.cpp
    PROPERTIES COMPILE_OPTIONS -fno-trapping-math)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/render/Dereverberation.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-fno-math-errno")

# The fuzz build stops here: it has no window.
if(VELLORA_FUZZ)
    return()
endif()

# ---- Embedded resources (icons, user guide) ----
file(GLOB VELLORA_RESOURCE_FILES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/icons/*.svg
    ${PROJECT_SOURCE_DIR}/resources/*.txt)
if(VELLORA_RESOURCE_FILES)
    juce_add_binary_data(vellora_resources
        HEADER_NAME VelloraBinaryData.h
        NAMESPACE BinaryData
        SOURCES ${VELLORA_RESOURCE_FILES})
else()
    add_library(vellora_resources INTERFACE)
endif()

# ---- GUI: application shell, widgets, panels, repair tools ----
file(GLOB_RECURSE VELLORA_GUI_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/app/*.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/*.cpp
    ${PROJECT_SOURCE_DIR}/src/panels/*.cpp
    ${PROJECT_SOURCE_DIR}/src/repair/*.cpp)
list(REMOVE_ITEM VELLORA_GUI_SOURCES ${PROJECT_SOURCE_DIR}/src/app/Main.cpp)
add_library(vellora_gui STATIC ${VELLORA_GUI_SOURCES})
target_link_libraries(vellora_gui PUBLIC vellora_core vellora_resources PkgConfig::VELLORA_GNUTLS)
target_compile_definitions(vellora_gui PUBLIC
    VELLORA_UPDATE_SERVER_HOST="${VELLORA_UPDATE_SERVER_HOST}"
    VELLORA_MAKER_ADDRESS="${VELLORA_MAKER_ADDRESS}"
    VELLORA_MAKER_PAGE="${VELLORA_MAKER_PAGE}")
target_compile_options(vellora_gui PRIVATE ${VELLORA_WARNINGS})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The main window asks the X server itself where the window manager put it.
    find_package(X11 REQUIRED)
    target_link_libraries(vellora_gui PRIVATE X11::X11)
endif()

# ---- The program ----
add_executable(Vellora ${PROJECT_SOURCE_DIR}/src/app/Main.cpp)
target_link_libraries(Vellora PRIVATE vellora_gui)
target_compile_options(Vellora PRIVATE ${VELLORA_WARNINGS})
