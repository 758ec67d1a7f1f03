// Sound chunks (SOND, AGRP, AUDO): their loaders, which keep the payloads for the sound loaders to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool Sound_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioData_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
