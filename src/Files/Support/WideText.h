// Conversions between UTF-8 and UTF-16 texts for the calls into the wide-character system interfaces.
#pragma once

#include <string>

// UTF-16 form of a UTF-8 text (null gives an empty text; invalid sequences become U+FFFD).
std::wstring WideText_FromUTF8(const char* text);

// UTF-8 form of a UTF-16 text (null gives an empty text).
std::string WideText_ToUTF8(const wchar_t* text);
