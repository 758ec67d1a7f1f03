// TErrStreamConsole: a console that collects its output into one growing text (for long error reports).
#pragma once

#include "Platform/Console.h"

// The text's first capacity: room for a long report without growing.
constexpr int kErrStreamInitialCapacity = 102400;

class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    // Appends the formatted text. When text + 2 + new part would reach the capacity, the capacity
    // grows by 1,024 plus the new part's length (the added bytes cleared). Texts are kept whole.
    void Output(const char* format, ...) override CONSOLE_PRINTF_FORMAT(2, 3);

    const char* GetText() const { return m_text != nullptr ? m_text : ""; }
    int GetCapacity() const { return m_capacity; }

private:
    int m_capacity = kErrStreamInitialCapacity;
    char* m_text = nullptr;  // memory-manager block of m_capacity bytes
};
