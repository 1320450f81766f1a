#include "app/ComponentMap.h"

#include "app/ShownOnScreen.h"

namespace
{
/** Lists a component whose parent is on the screen, and everything inside it. */
void describeInto (juce::Component& component, const juce::String& parentPath, juce::String& out)
{
    if (! component.isVisible())
        return;

    auto path = parentPath;
    const auto id = component.getComponentID();
    if (id.isNotEmpty())
    {
        path = parentPath.isEmpty() ? id : parentPath + "/" + id;
        const auto r = component.getScreenBounds();
        out << path << ' ' << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' ' << r.getHeight();
        if (auto* button = dynamic_cast<juce::Button*> (&component); button != nullptr && button->getToggleState())
            out << " on";
        if (! component.isEnabled())
            out << " disabled";
        out << '\n';
    }

    for (auto* child : component.getChildren())
        describeInto (*child, path, out);
}

/** The alert windows on screen, as "alert/" + the title with its blanks
    turned into underscores, the rectangle, and then the window's description
    (its title, ". " and its message) on the rest of the line; each of its
    buttons follows as that path, "/" and the button's text with its blanks
    turned into underscores, and the button's rectangle.
*/
void describeAlerts (juce::String& out)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i));
        if (alert == nullptr || ! isShownOnScreen (*alert))
            continue;

        const auto path = "alert/" + alert->getName().replaceCharacter (' ', '_');
        const auto r = alert->getScreenBounds();
        out << path << ' ' << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' ' << r.getHeight() << ' '
            << alert->getDescription().replaceCharacters ("\r\n", "  ") << '\n';

        for (auto* child : alert->getChildren())
        {
            auto* button = dynamic_cast<juce::Button*> (child);
            if (button == nullptr || ! button->isVisible())
                continue;

            const auto b = button->getScreenBounds();
            out << path << '/' << button->getButtonText().replaceCharacter (' ', '_') << ' ' << b.getX() << ' '
                << b.getY() << ' ' << b.getWidth() << ' ' << b.getHeight() << '\n';
        }
    }
}

/** The items of the open popup menus, as "popup/" + the item's text with its
    blanks turned into underscores ("popup/About_Vellora"). The framework
    gives its menu items no IDs, but it does give them their text for
    accessibility.
*/
void describePopupMenus (juce::String& out)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window->getName() != "menu" || ! isShownOnScreen (*window))
            continue;

        for (auto* item : window->getChildren())
        {
            auto* handler = item->getAccessibilityHandler();
            const auto text = handler != nullptr ? handler->getTitle() : juce::String();
            if (text.isEmpty() || ! item->isVisible())
                continue;

            const auto r = item->getScreenBounds();
            out << "popup/" << text.replaceCharacter (' ', '_') << ' ' << r.getX() << ' ' << r.getY() << ' '
                << r.getWidth() << ' ' << r.getHeight() << '\n';
        }
    }
}
} // namespace

juce::String ComponentMap::describe (juce::Component& root)
{
    juce::String out;
    if (isShownOnScreen (root))
        describeInto (root, {}, out);
    return out;
}

ComponentMap::~ComponentMap()
{
    if (counting)
        juce::Desktop::getInstance().removeGlobalMouseListener (&clickCounter);
}

void ComponentMap::writeIfAsked (juce::Component& root, const juce::StringArray& waitingMessages)
{
    if (! checked)
    {
        checked = true;
        const auto path = juce::SystemStats::getEnvironmentVariable ("VELLORA_COMPONENT_MAP", {});
        if (juce::File::isAbsolutePath (path))
        {
            target = juce::File (path);
            juce::Desktop::getInstance().addGlobalMouseListener (&clickCounter);
            counting = true;
        }
    }
    if (target == juce::File())
        return;

    // A click is counted once the component under it has acted on it, so the
    // list written after it shows its effect.
    juce::String text ("#clicks " + juce::String (clickCounter.clicks) + "\n");
    text << describe (root);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != root.getTopLevelComponent())
            text << describe (*window);
    describePopupMenus (text);
    describeAlerts (text);
    for (const auto& title : waitingMessages)
        text << "waiting/" << title.replaceCharacter (' ', '_') << '\n';
    if (text == lastWritten)
        return;

    // Written beside the target and moved over it, so a script never reads half a
    // list; lines end in a plain line feed, as the shell reads them.
    const auto temporary = target.getSiblingFile (target.getFileName() + ".part");
    if (temporary.replaceWithText (text, false, false, "\n") && temporary.moveFileTo (target))
        lastWritten = std::move (text);
}
