// The gesture family of built-ins: the settings of touch-gesture recognition.
#pragma once

// Registers the gesture_ built-ins (listed right after the interaction family).
void Gesture_RegisterFunctions();
