// The drawing switches scripts set for the vector-sprite and skeleton drawing (written only by the draw_ built-ins).
#pragma once

struct DrawSwitches {
    bool swfAntialias = false;
    float swfAntialiasLevel = 1.0f;  // 0..1
    bool svgAntialias = false;
    float svgAntialiasLevel = 1.0f;  // 0..1
    bool skeletonBlendModes = false;
    bool skeletonBlendOverride = true;
};

// The switches (main thread); readers only read them.
DrawSwitches& GR_Draw_Switches();
// Back to the start values (tests).
void GR_Draw_ResetSwitches();
