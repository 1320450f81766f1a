/*
 * Keeps each argument twice: as text made from its raw bytes, and as the UTF-8 stored-path form
 * handed to the framework through a null-terminated pointer array. One instance per process is
 * held in a function-local static, set by keepForThisProcess and read by ofThisProcess.
 */
#include "app/ProgramArguments.h"

#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<ProgramArguments>& keptForThisProcess()
{
    static std::unique_ptr<ProgramArguments> kept;
    return kept;
}
} // namespace

//==============================================================================
ProgramArguments::ProgramArguments (int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i)
    {
        const auto* const bytes = argv[i];
        arguments.push_back (textOfBytes (bytes, bytes + std::strlen (bytes)));
        handed.emplace_back (storePath (arguments.back()).text.toRawUTF8());
    }

    // Pointers are taken only after every string is in place, since growing handed can move
    // strings and invalidate earlier c_str pointers.
    for (const auto& text : handed)
        handedPointers.push_back (text.c_str());
    handedPointers.push_back (nullptr);
}

juce::String ProgramArguments::givenPath() const
{
    // Exactly the program and one path; any other count gives an empty path.
    constexpr size_t programAndPath = 2;
    return arguments.size() == programAndPath ? arguments.back() : juce::String();
}

ProgramArguments& ProgramArguments::keepForThisProcess (int argc, const char* const* argv)
{
    // Replaces any instance kept before.
    keptForThisProcess() = std::make_unique<ProgramArguments> (argc, argv);
    return *keptForThisProcess();
}

const ProgramArguments& ProgramArguments::ofThisProcess()
{
    // Holds no arguments, so wereKept is false and givenPath is empty.
    static const ProgramArguments none (0, nullptr);
    const auto& kept = keptForThisProcess();
    return kept != nullptr ? *kept : none;
}
