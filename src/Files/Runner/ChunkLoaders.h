// Loaders of chunks whose subsystems live above the runner core: declared here, defined in their homes.
//
// Each takes (payload, payload length, image base) and returns success. Until a subsystem's own loader
// is built, its definition keeps the payload (KeptChunk) for it.
#pragma once

#include <cstdint>

// Where a chunk's payload lies, kept by a loader whose subsystem reads it later.
struct KeptChunk {
    const uint8_t* payload;
    uint32_t length;
};

using ChunkLoader = bool (*)(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Runner core (scripts, timelines and rooms have their loaders in their own homes).
bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TAGS_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Resets of subsystems above the runner core before the main pass (defined in their homes).
void Sprite_Init();
void Path_Init();
void EmbeddedImage_Reset();
// After the chunks: the embedded image that stands in for textures that cannot be drawn.
void GR_Texture_FindFallback();

// Subsystems above the runner core.
bool Sound_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioData_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Path_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool SHDR_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool FilterEffect_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool EmbeddedImage_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TextureGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool UILayer_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleEmitter_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleSystem_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
