// Window-client positions turned into room positions.
#include "Files/IO/WindowCoords.h"

void Window_ToRoomCoords(int x, int y, float* roomX, float* roomY, bool)
{
    *roomX = static_cast<float>(x);
    *roomY = static_cast<float>(y);
}
