// TConsole: the printing console behind the error, release and (with "-debugoutput") debug consoles.
#pragma once

#include "Platform/Console.h"

#include <cstddef>

// A formatted text is cut to this many bytes, its terminator included.
constexpr int kConsoleLineBytes = 4096;

class TConsole : public tagIConsole {
public:
    constexpr explicit TConsole(int fileSelector) : m_fileSelector(fileSelector) {}

    // Formats into kConsoleLineBytes and hands the text to Write.
    void Output(const char* format, ...) override CONSOLE_PRINTF_FORMAT(2, 3);

    // Sends one text to the debugger link (while connected), the text hook (when set),
    // OutputDebugStringA (with "-outputdebugstring"), this console's log file (opened in mode "a+"
    // for each text) and standard output with its line ends normalised.
    void Write(const char* text) const;

    int GetFileSelector() const { return m_fileSelector; }

private:
    int m_fileSelector;  // kConsoleFileOutput or kConsoleFileDebugOutput
};

// Turns CR LF and LF CR into LF in place (a lone CR stays) and returns the new length.
size_t Console_NormaliseLineEnds(char* text);
