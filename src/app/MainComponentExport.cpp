// MainComponent: what the export command asks of the window. The tool texts
// and measurements of the report come with the tool panels; until then the
// export sees every tool as quiet.

#include "app/MainComponent.h"

void MainComponent::setOutputMode (int id)
{
    // As if the user had picked it: its handler stores "outputMode" and reruns
    // the edit before this returns, so the export's plan follows.
    if (outputModeChoice.getSelectedId() != id)
        outputModeChoice.setSelectedId (id, juce::sendNotificationSync);
}

EditPlan MainComponent::makeExportPlan()
{
    return edit.makeEditPlan (true, false);
}
