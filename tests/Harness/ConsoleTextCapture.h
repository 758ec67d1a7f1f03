// Collects the texts the printing consoles write while it lives.
#pragma once

#include <string>
#include <vector>

class ConsoleTextCapture {
public:
    ConsoleTextCapture();
    ~ConsoleTextCapture();
    ConsoleTextCapture(const ConsoleTextCapture&) = delete;
    ConsoleTextCapture& operator=(const ConsoleTextCapture&) = delete;

    // Every text joined.
    std::string Text() const;
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    void Clear();
};
