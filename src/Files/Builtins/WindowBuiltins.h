// The window, display, colour and switch built-ins of the graphics family.
#pragma once

#include "Files/Code/Script.h"

// The rows that do nothing on this platform, and those that always answer 0.
BUILTIN_FUNCTION(F_GraphicNothing);
// Writes a real 0, so scripts that use the answer as a number keep working.
BUILTIN_FUNCTION(F_GraphicZero);

BUILTIN_FUNCTION(F_DisplayGetWidth);
BUILTIN_FUNCTION(F_DisplayGetHeight);
BUILTIN_FUNCTION(F_DisplayGetFrequency);
// Takes the sample count and the vsync flag. The reset itself is left to the main loop, so the
// display is unchanged on return.
BUILTIN_FUNCTION(F_DisplayReset);
BUILTIN_FUNCTION(F_DisplayMouseGetX);
BUILTIN_FUNCTION(F_DisplayMouseGetY);
BUILTIN_FUNCTION(F_DisplayMouseSet);
// Values outside the known timing methods are ignored without an error.
BUILTIN_FUNCTION(F_DisplaySetTimingMethod);
BUILTIN_FUNCTION(F_DisplayGetTimingMethod);
// Negative margins are stored as 0.
BUILTIN_FUNCTION(F_DisplaySetSleepMargin);
BUILTIN_FUNCTION(F_DisplayGetSleepMargin);

// Answers 1 whatever the window's state.
BUILTIN_FUNCTION(F_WindowGetVisible);
BUILTIN_FUNCTION(F_WindowSetFullscreen);
BUILTIN_FUNCTION(F_WindowGetFullscreen);
BUILTIN_FUNCTION(F_WindowSetShowborder);
BUILTIN_FUNCTION(F_WindowGetShowborder);
BUILTIN_FUNCTION(F_WindowSetCaption);
BUILTIN_FUNCTION(F_WindowGetCaption);
BUILTIN_FUNCTION(F_WindowSetCursor);
BUILTIN_FUNCTION(F_WindowGetCursor);
// The script's alpha byte is dropped, and the getter returns 24-bit colours.
BUILTIN_FUNCTION(F_WindowSetColour);
BUILTIN_FUNCTION(F_WindowGetColour);
BUILTIN_FUNCTION(F_WindowEnableBorderlessFullscreen);
BUILTIN_FUNCTION(F_WindowGetBorderlessFullscreen);
BUILTIN_FUNCTION(F_WindowSetMinWidth);
BUILTIN_FUNCTION(F_WindowSetMaxWidth);
BUILTIN_FUNCTION(F_WindowSetMinHeight);
BUILTIN_FUNCTION(F_WindowSetMaxHeight);
BUILTIN_FUNCTION(F_WindowSetPosition);
BUILTIN_FUNCTION(F_WindowSetSize);
BUILTIN_FUNCTION(F_WindowSetRectangle);
BUILTIN_FUNCTION(F_WindowCenter);
BUILTIN_FUNCTION(F_WindowGetX);
BUILTIN_FUNCTION(F_WindowGetY);
// Width and height are those of the client area.
BUILTIN_FUNCTION(F_WindowGetWidth);
BUILTIN_FUNCTION(F_WindowGetHeight);
// Takes four reals and returns one flat array of monitor records, laid end to end.
BUILTIN_FUNCTION(F_WindowGetVisibleRects);
BUILTIN_FUNCTION(F_WindowMinimise);
BUILTIN_FUNCTION(F_WindowRestore);
BUILTIN_FUNCTION(F_WindowMouseGetX);
BUILTIN_FUNCTION(F_WindowMouseGetY);
BUILTIN_FUNCTION(F_WindowMouseSet);
BUILTIN_FUNCTION(F_WindowMouseSetLocked);
// Returns a boolean rather than a number.
BUILTIN_FUNCTION(F_WindowMouseGetLocked);
BUILTIN_FUNCTION(F_WindowMouseGetDeltaX);
BUILTIN_FUNCTION(F_WindowMouseGetDeltaY);
// These two take a view index; the two Views forms after them take no argument and read mouse
// device 0.
BUILTIN_FUNCTION(F_WindowViewMouseGetX);
BUILTIN_FUNCTION(F_WindowViewMouseGetY);
BUILTIN_FUNCTION(F_WindowViewsMouseGetX);
BUILTIN_FUNCTION(F_WindowViewsMouseGetY);

BUILTIN_FUNCTION(F_MakeColourRGB);
BUILTIN_FUNCTION(F_MakeColourHSV);
BUILTIN_FUNCTION(F_ColourGetRed);
BUILTIN_FUNCTION(F_ColourGetGreen);
BUILTIN_FUNCTION(F_ColourGetBlue);
// The hue, saturation and value getters each take one colour and convert it afresh.
BUILTIN_FUNCTION(F_ColourGetHue);
BUILTIN_FUNCTION(F_ColourGetSaturation);
BUILTIN_FUNCTION(F_ColourGetValue);
// Takes two colours, then a float amount.
BUILTIN_FUNCTION(F_MergeColour);

BUILTIN_FUNCTION(F_ShaderEnableCornerId);
// Both overlay questions return booleans.
BUILTIN_FUNCTION(F_IsMouseOverDebugOverlay);
BUILTIN_FUNCTION(F_IsKeyboardUsedDebugOverlay);
