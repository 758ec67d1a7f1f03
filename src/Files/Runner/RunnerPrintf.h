// Plain printing to standard output, for reports that must not go through the consoles (crashes).
#pragma once

// printf to standard output, flushed.
void Runner_Printf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// The same with a wide format (wide arguments with %s).
void Win32_WPrintf(const wchar_t* format, ...);
