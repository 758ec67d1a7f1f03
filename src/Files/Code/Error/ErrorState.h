// The error reports' switches that other parts read: whether the game runs headless.
#pragma once

// "-headless": no window interaction; errors and crash reports are never shown in a dialog.
void Error_SetHeadless(bool headless);
bool Error_IsHeadless();
