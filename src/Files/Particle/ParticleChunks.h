// Particle chunks (PSEM, PSYS): the emitter assets with their particle types, and the particle-system assets over them.
#pragma once

#include <cstdint>

// Each takes (payload, payload length, image base); the record and text offsets inside are image
// offsets, read through the bounded reader of the loaded image. A count, record or text that does not
// fit fails the load with a message naming the chunk and the record, and what the chunk had added by
// then is taken back (its emitter assets, their types, its assets).
bool ParticleEmitterAssets_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleSystemAssets_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Bytes of a PSEM record the reader takes, and of a PSYS record before its emitter list.
constexpr uint64_t PARTICLE_EMITTER_RECORD_BYTES = 236;
constexpr uint64_t PARTICLE_SYSTEM_RECORD_HEAD_BYTES = 0x18;
