// CRC-32 over bytes and texts: reflected polynomial 0xEDB88320, register started at all ones, no final inversion.
#pragma once

#include <cstdint>

// The start-up sequence calls this before any CRC is taken; the table is made at compile time, so
// there is nothing left to build and any thread may take a CRC at any time.
void CRC32_InitTable();

// The CRC of length bytes; a length below 1 gives 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* data, int length);

// Continues a register over more bytes: chained calls over the pieces of a range equal one call over it.
uint32_t CRC32_Continue(uint32_t crc, const void* data, int length);

// The CRC of the bytes before the terminating zero; null or empty text gives 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);
