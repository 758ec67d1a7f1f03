// Captures what code under test prints on one of the runner's consoles, for the capture's lifetime.
#pragma once

#include "Platform/Console.h"

#include <mutex>
#include <string>
#include <vector>

class ConsoleCapture : public tagIConsole {
public:
    // Captures *console (ErrorConsole, ReleaseConsole or DebugConsole) until destroyed.
    explicit ConsoleCapture(tagIConsole** console);
    ~ConsoleCapture() override;
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    void Output(const char* format, ...) override CONSOLE_PRINTF_FORMAT(2, 3);

    // Everything printed so far, and a reset.
    std::string Text();
    // The text cut after each newline (each line keeps its "\n"; an unfinished last line is kept too).
    std::vector<std::string> Lines();
    // Whether the text printed so far holds part.
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
    void Clear();

private:
    tagIConsole** m_console;
    tagIConsole* m_previous;
    std::mutex m_lock;
    std::string m_text;
};
