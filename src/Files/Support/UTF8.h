// UTF-8 text helpers: stepping, decoding and encoding characters, counting, comparing and searching texts.
#pragma once

#include <cstdint>

// Byte length of the character that starts with this byte: 1 below 0x80, 4 for 0xF0-0xF7, otherwise
// 3 when bit 0x20 is set and 2 when it is clear (so stray continuation bytes and 0xF8-0xFF step too).
inline int UTF8_CharByteLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return (lead & 0x20) ? 3 : 2;
}

// The start of the next character by the lead-byte rule; a lead byte that promises more bytes than
// remain before the terminator stops on the terminator, and the terminator itself does not move.
inline const char* UTF8_NextChar(const char* p)
{
    if (*p == 0) {
        return p;
    }
    const int length = UTF8_CharByteLength(static_cast<unsigned char>(*p));
    for (int i = 1; i < length; ++i) {
        if (p[i] == 0) {
            return p + i;
        }
    }
    return p + length;
}

// The start of the character before p (back over continuation bytes), never before text.
inline const char* UTF8_PreviousChar(const char* text, const char* p)
{
    if (p <= text) {
        return text;
    }
    --p;
    while (p > text && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
        --p;
    }
    return p;
}

// Simple case mapping of one code point through the platform's wide-character tables: code points
// up to U+FFFF map as one UTF-16 unit, higher ones come back unchanged.
uint32_t UTF8_ToLower(uint32_t codePoint);
uint32_t UTF8_ToUpper(uint32_t codePoint);

// Decodes the character at the cursor and moves the cursor past it (the terminator decodes as 0 and
// is stepped over like any one-byte character). A character cut short by the terminator decodes with
// zero bits for its missing bytes and leaves the cursor on the terminator, never past it.
uint32_t UTF8_GetChar(const char** cursor);
inline uint32_t UTF8_GetChar(char** cursor)
{
    return UTF8_GetChar(const_cast<const char**>(cursor));
}

// The code point at the pointer; nothing moves.
uint32_t UTF8_PeekChar(const char* text);

// Writes the 1 to 4 byte encoding of the code point (bits above bit 20 dropped, no terminator) and
// returns its byte count.
uint8_t UTF8_EncodeChar(unsigned char* buffer, uint32_t codePoint);

// Writes the encoding at the cursor and moves the cursor past it.
void UTF8_PutChar(char** cursor, uint32_t codePoint);

// Number of characters: the bytes before the terminator that are not continuation bytes.
uint32_t UTF8_Length(const char* text);

// True when the character at the pointer is white space for trimming.
bool UTF8_IsWhitespace(const char* text);

// 0 when the texts are equal ignoring case (code points up to U+FFFF are lower-cased), non-zero otherwise.
int UTF8_CompareNoCase(const char* a, const char* b);

// Difference of the first unequal code points (a minus b) within the first count characters; 0 when
// they agree. At least one character is compared.
int UTF8_CompareN(const char* a, const char* b, int count);

// The last character of the text equal to c1 or c2 (searching from the terminator backwards, whole
// characters at a time), or null.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);
inline char* UTF8_FindLastOf(char* text, char c1, char c2)
{
    return const_cast<char*>(UTF8_FindLastOf(const_cast<const char*>(text), c1, c2));
}

// A new text from the memory manager holding the low byte of each unit of a wide text; null for null.
char* Common_WideToNarrow(const wchar_t* text);
