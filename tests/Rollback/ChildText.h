// A child's output with its line ends as written: the C runtime's text mode turns each "\n" into "\r\n".
#pragma once

#include "Harness/ChildProcess.h"

#include <string>

inline std::string ChildText(const ChildResult& result)
{
    std::string text;
    text.reserve(result.output.size());
    for (size_t i = 0; i < result.output.size(); ++i) {
        if (!(result.output[i] == '\r' && i + 1 < result.output.size() && result.output[i + 1] == '\n')) {
            text += result.output[i];
        }
    }
    return text;
}
