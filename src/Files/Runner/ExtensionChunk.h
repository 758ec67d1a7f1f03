// ExtensionChunk: the EXTN chunk of the pre-scan read into the extension package table, then the packages' native functions bound.
#pragma once

#include <cstdint>

// Reads the packages, their files, functions and options (offsets are absolute offsets into the
// loaded image) and binds the native functions. A list, record or text outside the image, a function
// offset of 0 or a function id outside 0..EXTENSION_MAX_FUNCTION_ID damages the chunk: the first
// damage is reported ("EXTN: package 1: ..."), the table is left empty and the result is false.
bool ExtensionChunk_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
