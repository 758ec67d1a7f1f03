// TDAudioWindow: the "Audio" window: the audio library's main mix plotted per channel, and its sources as a table.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"

class TDAudioWindow : public TDDebugWindowBase {
public:
    TDAudioWindow();
    void Draw() override;

    // The smallest and largest sample plotted so far (tests).
    float SampleMinimum() const { return m_minimum; }
    float SampleMaximum() const { return m_maximum; }

private:
    void DrawMainMix();
    void DrawSources();

    bool m_debugModeOn = false;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
};
