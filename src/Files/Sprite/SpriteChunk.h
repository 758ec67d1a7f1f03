// Sprites chunk (SPRT): its loader, which keeps the payload for the sprite loader to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
