// Loading an options chunk written with given option bits, through the chunk's own loader.
#pragma once

#include <cstdint>

// Writes an OPTN chunk with the bits and hands it to Option_Load (a test failure when it refuses).
// Option_Reset brings the defaults back.
void OptionsChunk_Load(uint64_t bits);
