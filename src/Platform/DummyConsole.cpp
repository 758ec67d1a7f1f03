// DummyConsole: output that goes nowhere.
#include "Platform/DummyConsole.h"

void DummyConsole::Output(const char* /*format*/, ...)
{
}
