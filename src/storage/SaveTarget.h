#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The file a save through a path replaces. A path that is a symbolic link
    (a project linked from another folder, a settings file linked into a
    folder of the user's own) names the file the link leads to: that file
    is the one written, beside it its temporary file, and the link stays a
    link. A link that leads nowhere yet names the file it would lead to,
    which the save creates when its folder is there.
*/
struct SaveTarget
{
    juce::File file;     /**< The file to replace or create; empty when there is none. */
    juce::String whyNot; /**< When there is none, a sentence for the user saying why; otherwise empty. */
};

/** Finds the file a save through `named` must replace: `named` itself when
    it is no link (whether or not anything is there), otherwise the file at
    the end of its links, followed as the system follows them. A link whose
    file's folder is missing, a loop of links or a chain too long to follow
    gives no file, and a reason. Any thread may call it.
*/
SaveTarget findSaveTarget (const juce::File& named);
