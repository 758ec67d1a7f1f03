// TDFPSWindow: the "FPS" window: the frame's renderer counts and rate in its title, the timing-bar strip, and the scrolling plot of the frame time and the stacked bars.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"
#include "Files/Debug/Overlay/TimingSeries.h"

#include <vector>

class TDFPSWindow : public TDDebugWindowBase {
public:
    TDFPSWindow();
    void Draw() override;

    // What the window keeps (tests read it).
    const std::vector<TimingSeries>& Series() const { return m_series; }
    double YMaximum() const { return m_yMaximum; }
    int32_t FramesToSkip() const { return m_framesToSkip; }
    bool stacked = false;
    float historySeconds = 10.0f;

private:
    void MakeSeries(int32_t bars);
    void AddPoints();
    void DrawBarStrip(const char* title);
    void DrawPlot();

    std::vector<TimingSeries> m_series;
    double m_yMaximum = 0.0;
    float m_time = 0.0f;
    int32_t m_framesToSkip = 5;
    int32_t m_seriesCount = 0;
    int m_colormap = -1;
};
