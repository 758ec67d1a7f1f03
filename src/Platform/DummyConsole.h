// DummyConsole: a console that prints nothing (the debug console without "-debugoutput").
#pragma once

#include "Platform/Console.h"

class DummyConsole : public tagIConsole {
public:
    constexpr DummyConsole() = default;
    void Output(const char* format, ...) override CONSOLE_PRINTF_FORMAT(2, 3);
};
