// UTF-8 stepping, decoding, encoding, counting, comparing and searching.
#include "Files/Support/UTF8.h"

#include "Platform/MemoryManager.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

// Turns UTF-8 text into code points and back, and counts, compares and searches it without
// building intermediate texts. One decoder reads a character and advances the caller's cursor;
// peeking, the white-space test, both comparisons and the backward search go through it, so they
// all treat a cut-short character alike. Writing goes through one encoder in the same way.
// Counting is the exception: it classifies raw bytes and decodes nothing. The functions share no
// state and expect texts that end in a zero byte.
constexpr uint32_t kLastBasicPlaneCodePoint = 0xFFFF;  // the case mapping works on single UTF-16 units

// Word-at-a-time character counting (four bytes per step).
constexpr uint32_t kEveryByteLow = 0x01010101u;
constexpr uint32_t kEveryByteHigh = 0x80808080u;
constexpr uintptr_t kWordAlignMask = 3;

// The may_alias attribute lets UTF8_Length read char data as 32-bit words without breaking the
// compiler's strict aliasing rule.
typedef uint32_t __attribute__((may_alias)) AliasedWord;

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The set holds zero-width characters too (U+200B to U+200D, U+2060, U+FEFF). Zero is not in it,
// so a loop that skips white space stops at the terminator.
bool IsTrimmedSpace(uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           c == 0x180E || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

uint32_t UTF8_ToLower(uint32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= 'A' && codePoint <= 'Z') ? codePoint + ('a' - 'A') : codePoint;
    }
    // The cast below keeps 16 bits, so without this test U+10400 would be mapped as U+0400, a
    // different letter.
    if (codePoint > kLastBasicPlaneCodePoint) {
        return codePoint;
    }
    // The C library's towlower sees no UTF-8 locale here; Win32 maps by the Unicode tables.
    WCHAR unit = static_cast<WCHAR>(codePoint);
    CharLowerBuffW(&unit, 1);
    return unit;
}

uint32_t UTF8_ToUpper(uint32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= 'a' && codePoint <= 'z') ? codePoint - ('a' - 'A') : codePoint;
    }
    if (codePoint > kLastBasicPlaneCodePoint) {
        return codePoint;
    }
    WCHAR unit = static_cast<WCHAR>(codePoint);
    CharUpperBuffW(&unit, 1);
    return unit;
}

uint32_t UTF8_GetChar(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned char lead = p[0];
    const int length = UTF8_CharByteLength(lead);
    if (length == 1) {
        *cursor += 1;
        return lead;
    }
    static constexpr unsigned char kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = lead & kLeadMask[length];
    int taken = 1;
    for (int i = 1; i < length; ++i) {
        unsigned char next = p[taken];
        // The shift happens even when a byte is lacking, which gives the zero bits: E2 82 AC goes
        // 0x2, 0x82, 0x20AC, while E2 82 before the terminator ends as 0x2080. As taken stands
        // still on a zero byte, the terminator is read again and nothing behind it is touched.
        codePoint <<= 6;
        if (next != 0) {
            codePoint |= next & 0x3Fu;
            ++taken;
        }
    }
    *cursor += taken;
    return codePoint;
}

uint32_t UTF8_PeekChar(const char* text)
{
    return UTF8_GetChar(&text);
}

uint8_t UTF8_EncodeChar(unsigned char* buffer, uint32_t c)
{
    if (c < 0x80) {
        buffer[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        buffer[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        buffer[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        buffer[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        buffer[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        buffer[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    // U+1F600 becomes F0 9F 98 80: the top three bits go into the lead byte and six bits into each
    // byte after it.
    buffer[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    buffer[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    buffer[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    buffer[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

void UTF8_PutChar(char** cursor, uint32_t codePoint)
{
    *cursor += UTF8_EncodeChar(reinterpret_cast<unsigned char*>(*cursor), codePoint);
}

uint32_t UTF8_Length(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* start = p;
    uint32_t continuation = 0;
    // Steps bytewise to a four-byte boundary, at most three bytes; a short text can already end
    // here.
    while ((reinterpret_cast<uintptr_t>(p) & kWordAlignMask) != 0) {
        if (*p == 0) {
            return static_cast<uint32_t>(p - start) - continuation;
        }
        continuation += IsContinuationByte(*p);
        ++p;
    }
    // An aligned word never spans a page boundary, so reading the terminator's word is safe.
    for (;;) {
        const uint32_t w = *reinterpret_cast<const AliasedWord*>(p);
        // Non-zero exactly when one of the four bytes is zero: 0x41004141 gives 0x00800000.
        if (((w - kEveryByteLow) & ~w & kEveryByteHigh) != 0) {
            break;
        }
        // Leaves a 1 in each byte whose bit 7 is set and bit 6 clear, a continuation byte. The
        // multiplication adds the four marks into the top byte: E2 82 AC 41 yields 2.
        const uint32_t marks = (~w >> 6) & (w >> 7) & kEveryByteLow;
        continuation += (marks * kEveryByteLow) >> 24;
        p += 4;
    }
    while (*p != 0) {
        continuation += IsContinuationByte(*p);
        ++p;
    }
    return static_cast<uint32_t>(p - start) - continuation;
}

bool UTF8_IsWhitespace(const char* text)
{
    return IsTrimmedSpace(UTF8_PeekChar(text));
}

// Case is folded only to decide whether to go on; the result is the difference of the unfolded
// code points, so "a" against "B" is positive (0x61 - 0x42).
int UTF8_CompareNoCase(const char* a, const char* b)
{
    uint32_t ca = 0;
    uint32_t cb = 0;
    do {
        ca = UTF8_GetChar(&a);
        cb = UTF8_GetChar(&b);
    } while (UTF8_ToLower(ca) == UTF8_ToLower(cb) && ca != 0);
    return static_cast<int>(ca - cb);
}

int UTF8_CompareN(const char* a, const char* b, int count)
{
    uint32_t ca = 0;
    uint32_t cb = 0;
    int compared = 0;
    do {
        ca = UTF8_GetChar(&a);
        cb = UTF8_GetChar(&b);
        ++compared;
    } while (ca == cb && compared < count && ca != 0);
    return static_cast<int>(ca - cb);
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2)
{
    // Values from 0x80 up turn negative here and equal no decoded code point, so only ASCII
    // characters can be found.
    const int wanted1 = static_cast<signed char>(c1);
    const int wanted2 = static_cast<signed char>(c2);
    const char* p = text + std::strlen(text);
    for (;;) {
        const int codePoint = static_cast<int>(UTF8_PeekChar(p));
        if (codePoint == wanted1 || codePoint == wanted2) {
            return p;
        }
        if (p == text) {
            return nullptr;
        }
        --p;
        // Goes back to the lead byte, so that the peek above decodes a whole character and not its
        // tail.
        while (p > text && IsContinuationByte(static_cast<unsigned char>(*p))) {
            --p;
        }
    }
}

char* Common_WideToNarrow(const wchar_t* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t units = std::wcslen(text);
    char* narrow = static_cast<char*>(MEMORY_ALLOC(units + 1));
    if (narrow == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < units; ++i) {
        // Not a UTF-8 conversion: U+20AC becomes the single byte 0xAC. Use WideText_ToUTF8 where
        // the characters must survive.
        narrow[i] = static_cast<char>(text[i] & 0xFF);
    }
    narrow[units] = 0;
    return narrow;
}
