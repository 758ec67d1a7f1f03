// TDMemoryView: the "Memory" window: the memory in use and pooled free with their history, and the collector's figures, switches and history.
#pragma once

#include "Files/Debug/Overlay/History.h"
#include "Files/Debug/Overlay/TDDebugWindowBase.h"

#include <cstdint>

class TDMemoryView : public TDDebugWindowBase {
public:
    TDMemoryView();
    // The histories advance whenever the window is drawn, open or not.
    void Draw() override;

    const History<double>& Allocated() const { return m_allocated; }
    const History<uint32_t>& Touched() const { return m_touched; }
    int32_t FrameCounter() const { return m_frameCounter; }
    // The x range's start of the graphs: the counter less the history's capacity, at least 0.
    double GraphStart() const;

private:
    void DrawMemory(uint64_t inUse, uint64_t freePooled);
    void DrawCollector();

    History<double> m_allocated;
    History<double> m_free;
    History<uint32_t> m_touched;
    History<uint32_t> m_collected;
    int32_t m_frameCounter = 0;
};
