// Sequence and curve chunks (SEQN, ACRV): their loaders, which keep the payloads for the loaders to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
