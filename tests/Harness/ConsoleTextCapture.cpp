// Console capture for tests: the console text hook appends to one list.
#include "Harness/ConsoleTextCapture.h"

#include "Platform/Console.h"

namespace {

std::vector<std::string> g_texts;

void Record(const char* text)
{
    g_texts.emplace_back(text != nullptr ? text : "");
}

}  // namespace

ConsoleTextCapture::ConsoleTextCapture()
{
    g_texts.clear();
    Console_SetTextHook(&Record);
}

ConsoleTextCapture::~ConsoleTextCapture()
{
    Console_SetTextHook(nullptr);
}

std::string ConsoleTextCapture::Text() const
{
    std::string text;
    for (const std::string& part : g_texts) {
        text += part;
    }
    return text;
}

void ConsoleTextCapture::Clear()
{
    g_texts.clear();
}
