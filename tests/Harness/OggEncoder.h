// Ogg Vorbis files for tests, made by the host's encoder (vorbis-tools' oggenc, run on the host side of Wine).
#pragma once

#include <cstdint>
#include <vector>

// Whether the host has the encoder (tests skip without it).
bool OggEncoder_Available();

// An Ogg Vorbis file of 16-bit interleaved samples (a fixed serial, so the bytes repeat from run to
// run); empty when the encoder is missing or fails.
std::vector<uint8_t> OggEncoder_Encode(const std::vector<int16_t>& samples, int channels, int rate);
