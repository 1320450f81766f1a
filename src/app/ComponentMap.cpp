#include "app/ComponentMap.h"

namespace
{
void describeInto (juce::Component& component, const juce::String& parentPath, juce::String& out)
{
    if (! component.isShowing())
        return;

    auto path = parentPath;
    const auto id = component.getComponentID();
    if (id.isNotEmpty())
    {
        path = parentPath.isEmpty() ? id : parentPath + "/" + id;
        const auto r = component.getScreenBounds();
        out << path << ' ' << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' ' << r.getHeight() << '\n';
    }

    for (auto* child : component.getChildren())
        describeInto (*child, path, out);
}
} // namespace

juce::String ComponentMap::describe (juce::Component& root)
{
    juce::String out;
    describeInto (root, {}, out);
    return out;
}

void ComponentMap::writeIfAsked (juce::Component& root)
{
    if (! checked)
    {
        checked = true;
        const auto path = juce::SystemStats::getEnvironmentVariable ("VELLORA_COMPONENT_MAP", {});
        if (juce::File::isAbsolutePath (path))
            target = juce::File (path);
    }
    if (target == juce::File())
        return;

    auto text = describe (root);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != root.getTopLevelComponent())
            text << describe (*window);
    if (text == lastWritten)
        return;

    // Written beside the target and moved over it, so a script never reads half a
    // list; lines end in a plain line feed, as the shell reads them.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".part");
    if (temporary.replaceWithText (text, false, false, "\n") && temporary.moveFileTo (target))
        lastWritten = std::move (text);
}
