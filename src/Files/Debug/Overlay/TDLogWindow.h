// TDLogWindow: the "Log" window, the frame around the overlay's console.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"

class TDLogWindow : public TDDebugWindowBase {
public:
    TDLogWindow();
    void Draw() override;

private:
    // The console's body inside the window: its log text, filter and command line go here.
    void DrawConsole();
};
