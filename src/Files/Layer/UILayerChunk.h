// UI layers chunk (UILR): its loader, which keeps the payload for the UI-layer loader to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool UILayer_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
