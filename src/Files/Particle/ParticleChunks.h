// Particle chunks (PSEM, PSYS): their loaders, which keep the payloads for the particle loaders to come.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base) and returns success.
bool ParticleEmitter_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleSystem_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
