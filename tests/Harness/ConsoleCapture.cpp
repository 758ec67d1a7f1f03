// A console that keeps what is printed on it in place of the one it replaces.
#include "Harness/ConsoleCapture.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// Swaps itself in for a console pointer, gathers the formatted text under a lock and puts the old
// console back when destroyed. Captures of one console can nest if they end in reverse order,
// since each restores what it found.
ConsoleCapture::ConsoleCapture(tagIConsole** console) : m_console(console), m_previous(*console)
{
    *console = this;
}

ConsoleCapture::~ConsoleCapture()
{
    *m_console = m_previous;
}

void ConsoleCapture::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so the second pass needs
    // its own.
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A failed measurement leaves a one-byte buffer, and room for the closing zero is added
    // otherwise.
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(m_lock);
    m_text += text.data();
}

std::string ConsoleCapture::Text()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
}

std::vector<std::string> ConsoleCapture::Lines()
{
    const std::string text = Text();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // "a\nb" gives "a\n" and then "b"; a trailing newline adds no empty line.
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

void ConsoleCapture::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_text.clear();
}
