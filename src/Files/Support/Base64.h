// Base64 (standard alphabet, "=" fill): encoding bytes to text and decoding text to bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the text of length bytes and a terminating zero; output needs Base64_EncodedSize(length) + 1
// bytes. With less, nothing is written and the result is false: the caller raises the run-time error
// whose text Base64_FormatSizeError writes.
bool Base64_Encode(const void* data, int length, char* output, int64_t outputSize);

// The text of the run-time error for an output of outputSize bytes too small for length bytes
// ("base64_encode:: error too small a buffer ..."), cut to fit textSize bytes with its zero.
void Base64_FormatSizeError(char* text, size_t textSize, int length, int64_t outputSize);

// Characters of the encoded text of length bytes, without the terminating zero.
int64_t Base64_EncodedSize(int length);

// Bytes the text decodes to, judged from its length and its last group of four characters.
int Base64_DecodedSize(const char* text);

// Decodes until the first "=" or character outside the alphabet; never writes beyond outputSize
// bytes. With terminate the last output byte is kept for the zero that follows the decoded bytes.
// Gives the number of decoded bytes written (without the terminator).
uint64_t Base64_Decode(const char* text, uint64_t outputSize, void* output, bool terminate);
