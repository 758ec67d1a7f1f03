// The gesture family of built-ins: the settings of touch-gesture recognition.
#include "Files/IO/GestureFunctions.h"

void Gesture_RegisterFunctions()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
