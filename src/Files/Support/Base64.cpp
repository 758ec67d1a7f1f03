// Base64 codec over the standard alphabet with "=" padding; decoding stops quietly at the first bad character.
#include "Files/Support/Base64.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Turns bytes into text three at a time, as four 6-bit indexes into kAlphabet, and turns text back
// through kDecodeTable, which is computed from that same alphabet so the two directions cannot
// disagree. Base64_Encode measures with Base64_EncodedSize before it writes, so it gives the whole
// text or none. Base64_Decode instead fills what fits and reports the count. The functions share
// no state beyond the constant tables.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kFill = '=';

// Value of each byte as an alphabet character; -1 for bytes outside the alphabet ("=" and zero among them).
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    // Zero is the value of "A", so a zero-filled table would accept bytes outside the alphabet.
    for (int8_t& value : table) {
        value = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

int CharValue(char c)
{
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return kDecodeTable[static_cast<unsigned char>(c)];
}

// Writes the bytes of one group of 24 bits that fit below limit; count is how many the group gives.
void StoreGroup(uint32_t bits, int count, uint8_t* output, uint64_t* written, uint64_t limit)
{
    for (int k = 0; k < count && *written < limit; ++k) {
        // The group's first byte is its highest, so the shifts run 16, 8, 0.
        output[(*written)++] = static_cast<uint8_t>(bits >> (16 - 8 * k));
    }
}

}  // namespace

int64_t Base64_EncodedSize(int length)
{
    if (length <= 0) {
        return 0;
    }
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Widening first keeps
    // lengths near INT_MAX from overflowing.
    return (static_cast<int64_t>(length) + 2) / 3 * 4;
}

void Base64_FormatSizeError(char* text, size_t textSize, int length, int64_t outputSize)
{
    if (text == nullptr || textSize == 0) {
        return;
    }
    const int64_t encoded = Base64_EncodedSize(length < 0 ? 0 : length);
    // The message prints with %d, so both sizes are clamped to the int range; the encoded size can
    // pass it for large lengths.
    const int shownSize = encoded > INT_MAX ? INT_MAX : static_cast<int>(encoded);
    const int shownBuffer = outputSize > INT_MAX ? INT_MAX : (outputSize < INT_MIN ? INT_MIN : static_cast<int>(outputSize));
    std::snprintf(text, textSize,
                  "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                  shownSize, shownBuffer);
}

bool Base64_Encode(const void* data, int length, char* output, int64_t outputSize)
{
    // Null data counts as empty input and still succeeds, with just the terminating zero, if that
    // fits.
    if (data == nullptr || length < 0) {
        length = 0;
    }
    int64_t encoded = Base64_EncodedSize(length);
    if (output == nullptr || outputSize < encoded + 1) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    char* out = output;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t bits = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = kAlphabet[(bits >> 18) & 63];
        *out++ = kAlphabet[(bits >> 12) & 63];
        *out++ = kAlphabet[(bits >> 6) & 63];
        *out++ = kAlphabet[bits & 63];
    }
    // One leftover byte fills two characters and takes "=="; two fill three and take "=". The byte
    // 0x4D becomes bits 0x4D0000, indexes 19 and 16, so "TQ==".
    int rest = length - i;
    if (rest > 0) {
        uint32_t bits = uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            bits |= uint32_t{bytes[i + 1]} << 8;
        }
        *out++ = kAlphabet[(bits >> 18) & 63];
        *out++ = kAlphabet[(bits >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(bits >> 6) & 63] : kFill;
        *out++ = kFill;
    }
    *out = '\0';
    return true;
}

int Base64_DecodedSize(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    size_t length = std::strlen(text);
    if (length == 0) {
        return 0;
    }
    // Start of the last group, whole or partial: length 8 gives 4, length 9 gives 8. Earlier
    // groups count as three bytes each without a look at their characters.
    size_t lastGroup = (length + 3) / 4 * 4 - 4;
    int64_t size = static_cast<int64_t>(lastGroup / 4 * 3);
    // The last group's first character gives no byte by itself; each valid one after it gives one.
    for (size_t k = lastGroup + 1; k < length && CharValue(text[k]) >= 0; ++k) {
        ++size;
    }
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

uint64_t Base64_Decode(const char* text, uint64_t outputSize, void* output, bool terminate)
{
    // Leaving on size 0 also keeps outputSize - 1 below from wrapping.
    if (output == nullptr || outputSize == 0) {
        return 0;
    }
    if (text == nullptr) {
        text = "";
    }
    auto* out = static_cast<uint8_t*>(output);
    uint64_t limit = terminate ? outputSize - 1 : outputSize;
    uint64_t written = 0;
    uint32_t bits = 0;
    int pending = 0;
    // The text's terminating zero has value -1 in the table, so it ends the loop as any bad
    // character does.
    for (const char* p = text; written < limit; ++p) {
        int value = CharValue(*p);
        if (value < 0) {
            break;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++pending == 4) {
            StoreGroup(bits, 3, out, &written, limit);
            bits = 0;
            pending = 0;
        }
    }
    // A single leftover character holds only 6 bits, less than a byte, and is dropped. For "TQ"
    // the bits are 0x4D0, shifted by 12 to 0x4D0000, whose top byte is 0x4D.
    if (pending > 1) {
        // k characters carry 6k bits, of which the whole bytes (k - 1) are kept.
        StoreGroup(bits << (6 * (4 - pending)), pending - 1, out, &written, limit);
    }
    if (terminate) {
        // Written never exceeds limit, which left one byte free for this zero.
        out[written] = '\0';
    }
    return written;
}
