// GDI+ for the run: started in the platform set-up, shut down with the window.
#pragma once

void Win32_GdiplusStartup();
// Safe to call again and without a start.
void Win32_GdiplusShutdown();
