#include "app/MainComponent.h"

MainComponent::MainComponent()
{
    setOpaque (true);
    setSize (1280, 780);
}

MainComponent::~MainComponent() = default;

void MainComponent::openRecording (const juce::File&) {}

void MainComponent::openProject (const juce::File&) {}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MainComponent::resized() {}
