// Window operations: keeping the window on a monitor waits for the window settings code.
#include "Files/Graphics/Win32/Graphics_WindowM.h"

void Window_KeepOnScreen() {}
