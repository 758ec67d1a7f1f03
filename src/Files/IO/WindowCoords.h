// Window-client positions turned into room positions, for the debugger's pick and the mouse.
#pragma once

// The room position of a window-client position. Until the window layer maps views and scaling, a
// client pixel is a room pixel.
void Window_ToRoomCoords(int x, int y, float* roomX, float* roomY, bool flag);
