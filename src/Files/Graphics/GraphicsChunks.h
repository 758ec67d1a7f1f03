// Graphics chunks (FEDS): its loader, which keeps the payload for the filter-effect loader to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool FilterEffect_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
