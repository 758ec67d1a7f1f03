// TDDebugViewControl: the "DebugView" entry of the overlay's list, which draws the script-made debug views as windows of their own.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"

class TDDebugViewControl : public TDDebugWindowBase {
public:
    TDDebugViewControl();
    // Every debug view of the view list, in order; the views are windows of their own, so this
    // entry opens no window (and records no collapsed state) itself.
    void Draw() override;
};
